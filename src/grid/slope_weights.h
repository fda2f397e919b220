// Interpolation weights at one point for data on n increasing levels, from a
// piecewise-linear interpolant or a C2 cubic spline in slope (Hermite) form
// whose first and last pieces are quadratics.
//
// weights has n elements, weights[i] belonging to lev[i]; the interpolant of
// data y at x is sum_i weights[i] * y[i]. work is a 3 x n column-major
// scratch array (used only for n >= 3): row 1 holds the diagonal of the slope
// system and then the right-hand side of one node, row 2 the off-diagonal
// and then the elimination multipliers, row 3 the Hermite slope
// coefficients and then their solve.
#ifndef TAVIK_GRID_SLOPE_WEIGHTS_H
#define TAVIK_GRID_SLOPE_WEIGHTS_H

#include "boundary/conventions.h"
#include "grid/levels.h"

namespace tavik::grid {

// Magnitude at or below which a cubic weight is set to exactly zero: the
// single-precision number nearest 1e-7.
constexpr Real slope_weight_cutoff = 1.0000000116860974e-07;

// Pieces of the cubic weights, shared with the prepared axes of the grid
// evaluator (1-based levels, n >= 3 unless stated).

// r(k) = sgl(1 / h(k)).
inline Real slope_recip_width(Vec1<const Real> lev, Index k) {
  return sgl(1.0 / (lev(k + 1) - lev(k)));
}

// t = sgl((x - midpoint of [lev(j), lev(j+1)]) / width), width = sgl(h(j)).
inline Real slope_local_coordinate(Vec1<const Real> lev, Index j, Real x, Real width) {
  return sgl((x - (lev(j) + lev(j + 1)) * 0.5) / width);
}

// Row k of the right-hand side of the slope equations for the data that is
// 1 at level i and 0 elsewhere (exactly 0 unless |k - i| <= 1).
Real slope_rhs(Vec1<const Real> lev, Index n, Index i, Index k);

// Diagonal entry D(k) of the slope system; its off-diagonal E(k) is r(k).
Real slope_diagonal(Vec1<const Real> lev, Index n, Index k);

// The Hermite weights of the interval's two levels and the coefficients with
// which their slopes enter the value (deriv <= 0) or first derivative.
struct HermitePart {
  Real weight_left, weight_right, slope_left, slope_right;
};
HermitePart hermite_part(Real width, Real t, Int deriv);

// The weights for n = 2, linear (and extrapolating) whatever the method.
void two_level_weights(Vec1<const Real> lev, Real x_eval, Int deriv, Vec1<Real> weights);

// method <= 0: linear, else cubic; deriv <= 0: value, else first derivative.
// n <= 1 writes nothing; n = 2 gives linear weights everywhere (also outside
// the two levels); for n >= 3 a point outside [lev(1), lev(n)] or NaN gives
// n zero weights.
void slope_weights(Int method, Int n_lev, const Real* lev, Real x_eval, Int deriv, Real* weights,
                   Real* work);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_SLOPE_WEIGHTS_H
