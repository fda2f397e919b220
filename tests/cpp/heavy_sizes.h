// Scale of the heavier node sets in the tests that compare a fast path with
// the plain searches: those are quadratic in a crowded cell and slow under
// the sanitizers, so the sanitizer build runs them at a third of the size.
#ifndef TAVIK_TESTS_HEAVY_SIZES_H
#define TAVIK_TESTS_HEAVY_SIZES_H

#if defined(__SANITIZE_ADDRESS__)
constexpr int kHeavy = 1;
#else
constexpr int kHeavy = 3;
#endif

#endif  // TAVIK_TESTS_HEAVY_SIZES_H
