// The x86 vector extensions that some routines use beside their plain code.
// A routine compiled for them (a target attribute) runs only after
// has_avx2() says the processor has them; every such routine gives the
// bits of its plain code, lane by lane the same operations in the same
// order.
#ifndef TAVIK_SHARED_VECTOR_UNIT_H
#define TAVIK_SHARED_VECTOR_UNIT_H

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVIK_X86_VECTOR 1
#include <immintrin.h>
#endif

#include "boundary/conventions.h"

namespace tavik::shared {

inline bool has_avx2() {
#ifdef TAVIK_X86_VECTOR
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

#ifdef TAVIK_X86_VECTOR
// Elements k[0..4) of a, one per lane.
__attribute__((target("avx2"))) inline __m256d lanes(const Real* a, const Int* k) {
  return _mm256_set_pd(a[k[3]], a[k[2]], a[k[1]], a[k[0]]);
}

// Element t of the records of `stride` reals at positions k[0..4) of a.
__attribute__((target("avx2"))) inline __m256d record_lanes(const Real* a, Index stride,
                                                            const Int* k, Index t) {
  return _mm256_set_pd(a[stride * k[3] + t], a[stride * k[2] + t], a[stride * k[1] + t],
                       a[stride * k[0] + t]);
}

// Elements t .. t + 3 of the records of `stride` reals (stride >= t + 4)
// at positions k[0..4) of a, element t + i in out[i], one record per lane:
// four loads and a transpose.
__attribute__((target("avx2"))) inline void record_lanes4(const Real* a, Index stride,
                                                          const Int* k, Index t,
                                                          __m256d* out) {
  const __m256d r0 = _mm256_loadu_pd(a + stride * k[0] + t);
  const __m256d r1 = _mm256_loadu_pd(a + stride * k[1] + t);
  const __m256d r2 = _mm256_loadu_pd(a + stride * k[2] + t);
  const __m256d r3 = _mm256_loadu_pd(a + stride * k[3] + t);
  const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
  const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
  const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
  const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
  out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// The weight sums of a Shepard blend over positions[0..count), four
// positions at a time: group(k, w, wq) forms the weights and the weighted
// nodal values of positions k[0..4) and returns the mask of the lanes that
// take part, or -1 when the group holds an exact hit. The lanes that take
// part are added to sw and swq one by one in position order, as the
// node-by-node blend adds them; the positions done are returned (a group
// with a hit, and the tail of fewer than four, are left to that blend).
template <class Group>
__attribute__((target("avx2"))) inline Index add_weight_groups(const Int* positions, Index count,
                                                               Real& sw, Real& swq,
                                                               const Group& group) {
  alignas(32) Real w[4], wq[4];
  // The sums stay in registers until the end.
  Real s = sw, sq = swq;
  Index e = 0;
  for (; e + 4 <= count; e += 4) {
    __m256d wv, wqv;
    const int inside = group(positions + e, wv, wqv);
    if (inside < 0) break;
    _mm256_store_pd(w, wv);
    _mm256_store_pd(wq, wqv);
    for (int l = 0; l < 4; ++l) {
      if (!((inside >> l) & 1)) continue;
      s = s + w[l];
      sq = sq + wq[l];
    }
  }
  sw = s;
  swq = sq;
  return e;
}
#endif

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_VECTOR_UNIT_H
