// Plane (Givens) rotations of the three fits.
//
// A rotation (c, s) maps a pair (p, q) to (c*p + s*q, c*q - s*p). givens()
// builds the rotation that turns (a, b) into (r, 0), the same bits for every
// family. The families differ in when applying it is skipped: rotate() (the
// planar and trivariate fits) skips only the identity c = 1 and s = 0;
// rotate_unless_c1_or_s0() (the m-dimensional fit) skips when either c = 1
// or s = 0 holds, so a rotation with c = 1 and s != 0 changes the second
// vector in the first and nothing in the second.
#ifndef TAVIK_SHARED_ROTATION_H
#define TAVIK_SHARED_ROTATION_H

#include <cstring>

#include "boundary/conventions.h"

namespace tavik {

struct Rotation {
  Real cos_rot;
  Real sin_rot;
};

// On entry a = first_entry, b = second_entry. On return first_entry holds r
// and second_entry the recovery value z (both untouched when a = b = 0).
inline Rotation givens(Real& first_entry, Real& second_entry) {
  const Real a = first_entry;
  const Real b = second_entry;
  if (std::fabs(a) > std::fabs(b)) {
    const Real u = a + a;
    const Real v = b / u;
    const Real r = u * std::sqrt(0.25 + v * v);
    const Real c = a / r;
    const Real s = 2.0 * v * c;
    first_entry = r;
    second_entry = s;
    return {c, s};
  }
  if (b != 0.0) {
    const Real u = b + b;
    const Real v = a / u;
    const Real r = u * std::sqrt(0.25 + v * v);
    const Real s = b / r;
    const Real c = 2.0 * v * s;
    first_entry = r;
    second_entry = (c != 0.0) ? 1.0 / c : 1.0;
    return {c, s};
  }
  return {1.0, 0.0};
}

// (p, q) -> (c*p + s*q, c*q - s*p) on first_vec[0..n_elem) and
// second_vec[0..n_elem), two elements at a time: each lane of a vector
// operation is the IEEE operation of the scalar loop, so the bits are the
// same.
inline void rotate_elements(Int n_elem, Real c, Real s, Real* first_vec, Real* second_vec) {
  typedef Real Pair __attribute__((vector_size(2 * sizeof(Real))));
  const Pair cc = {c, c};
  const Pair ss = {s, s};
  Int i = 0;
  for (; i + 2 <= n_elem; i += 2) {
    Pair p;
    Pair q;
    std::memcpy(&p, first_vec + i, sizeof p);
    std::memcpy(&q, second_vec + i, sizeof q);
    const Pair new_p = cc * p + ss * q;
    const Pair new_q = cc * q - ss * p;
    std::memcpy(first_vec + i, &new_p, sizeof new_p);
    std::memcpy(second_vec + i, &new_q, sizeof new_q);
  }
  if (i < n_elem) {
    const Real p = first_vec[i];
    const Real q = second_vec[i];
    first_vec[i] = c * p + s * q;
    second_vec[i] = c * q - s * p;
  }
}

// Applies the rotation to first_vec[0..n_elem) and second_vec[0..n_elem);
// the identity rotation and n_elem <= 0 leave both untouched.
inline void rotate(Int n_elem, Rotation rot, Real* first_vec, Real* second_vec) {
  if (n_elem <= 0) return;
  const Real c = rot.cos_rot;
  const Real s = rot.sin_rot;
  if (c == 1.0 && s == 0.0) return;
  rotate_elements(n_elem, c, s, first_vec, second_vec);
}

// Applies the rotation to first_vec[0..n_elem) and second_vec[0..n_elem)
// unless n_elem <= 0, c = 1 or s = 0.
inline void rotate_unless_c1_or_s0(Int n_elem, Rotation rot, Real* first_vec,
                                   Real* second_vec) {
  const Real c = rot.cos_rot;
  const Real s = rot.sin_rot;
  if (n_elem <= 0 || c == 1.0 || s == 0.0) return;
  rotate_elements(n_elem, c, s, first_vec, second_vec);
}

}  // namespace tavik

#endif  // TAVIK_SHARED_ROTATION_H
