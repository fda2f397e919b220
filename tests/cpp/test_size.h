// Sizes of the heavy randomised comparisons. The plain build runs them in
// full; under the sanitizers, where the code runs several times slower, they
// keep a case of every kind and leave out the repetitions, which the plain
// build covers. CMake defines TAVIK_TEST_UNDER_SANITIZER for those builds.
#pragma once

namespace tavik_test {

template <class T>
constexpr T heavy_test_size(T full, T under_sanitizer) {
#ifdef TAVIK_TEST_UNDER_SANITIZER
  static_cast<void>(full);
  return under_sanitizer;
#else
  static_cast<void>(under_sanitizer);
  return full;
#endif
}

// Multiplier of the sizes of node sets that are quadratic in a crowded cell.
constexpr int kHeavyScale = heavy_test_size(3, 1);

}  // namespace tavik_test
