// The cubic spline of method "cubic" (C2, slopes from the tridiagonal slope
// system whose first and last pieces are quadratics) computed entirely in
// double precision, with no weight set to zero: method "cubic_double".
//
// Levels are mapped to [-1, 1] as for "cubic" (lev -> (lev - centre) / half),
// so that the reciprocal widths and their squares stay in range whatever
// the scale of the levels; derivatives are divided by half afterwards.
//
// Gridded evaluation works on a Hermite grid: along every dimension each
// level k carries two entries, the value (position 2k) and the spline's
// slope (position 2k + 1), for every combination of the other dimensions'
// entries, so that the grid holds all mixed slopes (2^d times the values).
// A point then has four non-zero weights per dimension, at positions
// 2(j - 1)..2j + 1 for its interval j (1-based): the value and slope of
// either end. Slopes are formed one dimension at a time, first to last.
//
// The 1-D weights of interp_weights() are the spline's cardinal weights:
// weight i is the Hermite part plus the slope coefficients dotted with the
// slopes of the unit data at level i, from one solve as in the slope form.
// They give the gridded values up to rounding (a different order of the
// same operations), not their bits.
#ifndef TAVIK_GRID_CUBIC_DOUBLE_H
#define TAVIK_GRID_CUBIC_DOUBLE_H

#include "boundary/conventions.h"
#include "grid/axis_weights.h"

namespace tavik::grid {

// Maps the levels, factors the slope system (double precision). False when
// the mapped levels are not strictly increasing or a factor is not finite.
bool prepare_double_axis(Axis& axis);

// Slopes (in mapped units) of the n values y[0], y[stride], ... into
// m[0], m[stride], ...; work holds n doubles.
void double_slopes(const Axis& axis, const Real* y, Index stride, Real* m, Index stride_m,
                   Real* work);

// The four Hermite weights of x (mapped inside) in axis.weights, from
// position 2 (j - 1) of the Hermite grid; count 0 when x lies in no interval.
AxisSupport double_hermite_weights(Axis& axis, Real x);

// All n cardinal weights of x into axis.weights (uses axis.z); count 0
// when x lies in no interval.
AxisSupport double_cardinal_weights(Axis& axis, Real x);

// Entries of the Hermite grid of axes[0..d-1]: the product of 2 n over the
// dimensions, or -1 beyond `limit`.
Index hermite_grid_size(const Axis* axes, int d, Index limit);

// Lines of the Hermite grid whose slopes are formed together.
constexpr Index hermite_lines = 16;

// Fills the Hermite grid (hermite_grid_size() doubles, block sizes
// hermite_star[0..d], the first 1) from the values (block sizes n_star);
// work holds hermite_lines times the largest n doubles.
void build_hermite_grid(const Axis* axes, int d, const Real* values, const Index* n_star,
                        Real* hermite, const Index* hermite_star, Real* work);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_CUBIC_DOUBLE_H
