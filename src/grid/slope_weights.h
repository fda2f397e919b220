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

namespace tavik::grid {

// Magnitude at or below which a cubic weight is set to exactly zero: the
// single-precision number nearest 1e-7.
constexpr Real slope_weight_cutoff = 1.0000000116860974e-07;

// method <= 0: linear, else cubic; deriv <= 0: value, else first derivative.
// n <= 1 writes nothing; n = 2 gives linear weights everywhere (also outside
// the two levels); for n >= 3 a point outside [lev(1), lev(n)] or NaN gives
// n zero weights.
void slope_weights(Int method, Int n_lev, const Real* lev, Real x_eval, Int deriv, Real* weights,
                   Real* work);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_SLOPE_WEIGHTS_H
