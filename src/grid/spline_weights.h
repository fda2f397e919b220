// Interpolation weights at one point for data on n increasing levels, from a
// piecewise-linear interpolant or the natural cubic spline (zero second
// derivative at both ends), for the value and the first and second
// derivatives, all in double precision.
//
// weights has n elements, weights[i] belonging to lev[i]. The spline path
// takes from the heap an n x n column-major matrix S (row k, column i: the
// second derivative at lev(k) for the unit data at level i) followed by a
// 2 x (n - 2) array P (diagonal and off-diagonal of the second-derivative
// equations), and releases it before returning.
#ifndef TAVIK_GRID_SPLINE_WEIGHTS_H
#define TAVIK_GRID_SPLINE_WEIGHTS_H

#include <cstddef>

#include "boundary/conventions.h"

namespace tavik::grid {

// Where the spline path gets its scratch memory; acquire returns nullptr
// when it cannot supply the bytes.
struct ScratchHeap {
  void* (*acquire)(std::size_t bytes);
  void (*release)(void* block);
};

// std::malloc and std::free.
ScratchHeap process_heap();

// Bytes of scratch the spline needs for n levels, or 0 when that size is not
// representable (the count is formed in 64 bits).
std::size_t spline_scratch_bytes(Index n);

// Pieces shared with the prepared axes of the grid evaluator (1-based).

inline Real spline_width(Vec1<const Real> lev, Index k) { return lev(k + 1) - lev(k); }

// Equation k (2 <= k <= n - 1) of the second-derivative system: its
// diagonal (h(k-1) + h(k))/3, its off-diagonal h(k)/6, and its right-hand
// side as a function of the data at levels k - 1, k and k + 1.
inline Real spline_diagonal(Vec1<const Real> lev, Index k) {
  return (spline_width(lev, k - 1) + spline_width(lev, k)) / 3.0;
}
inline Real spline_offdiagonal(Vec1<const Real> lev, Index k) { return spline_width(lev, k) / 6.0; }
struct SplineRhs {
  Real left, centre, right;
};
SplineRhs spline_rhs(Vec1<const Real> lev, Index k);

// Linear weights of lev(j) and lev(j+1) at x (deriv > 0: first derivative).
inline void linear_interval_weights(Vec1<const Real> lev, Index j, Real x_eval, Int deriv,
                                    Real* left, Real* right) {
  const Real h = spline_width(lev, j);
  if (deriv > 0) {
    *left = -1.0 / h;
    *right = 1.0 / h;
  } else {
    *left = (lev(j + 1) - x_eval) / h;
    *right = 1.0 - *left;
  }
}

// The n natural-spline weights at x in interval j from rows j and j+1 of S
// (consecutive columns stride apart), for deriv 0, 1 or 2; any other code
// writes nothing.
void natural_weights_from_rows(Index n, Vec1<const Real> lev, Index j, Real x_eval, Int deriv,
                               const Real* row_j, const Real* row_j1, Index stride,
                               Vec1<Real> weights);

// method <= 0: linear (needs n >= 2); else natural spline (needs n >= 3).
// deriv: linear, <= 0 value and > 0 first derivative; spline, 0, 1 or 2 for
// the value or that derivative, any other code zero weights. Too few levels
// leave weights untouched; a point outside [lev(1), lev(n)] or NaN gives n
// zero weights. Only the spline path, when it is to be solved, takes scratch
// from heap; if heap cannot supply it, weights are left untouched.
void spline_weights(Int method, Int n_lev, const Real* lev, Real x_eval, Int deriv, Real* weights,
                    const ScratchHeap& heap);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_SPLINE_WEIGHTS_H
