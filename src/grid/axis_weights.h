// One dimension of a grid, prepared once so that the 1-D weights of many
// points cost O(n) each (linear: O(log n)), with exactly the values that the
// 1-D weight routines give:
//
//   linear   the double-precision linear weights of the second-derivative
//            form (splinterp_ with method 0);
//   cubic    the slope-form cubic weights (alterp_ with method 1) of the
//            levels mapped affinely to [-1, 1], lev -> (lev - centre) / half
//            with centre = lev(1)/2 + lev(n)/2 and half = lev(n)/2 - lev(1)/2,
//            at the point mapped the same way; derivative weights are then
//            divided by half;
//   natural  the natural-spline weights (splinterp_ with method 1);
//   cubic_double  the cubic's spline in double precision without a cut-off,
//            as weights of the Hermite grid (see grid/cubic_double.h).
//
// The cubic axis keeps the point-independent parts of the slope-form
// computation (reciprocal widths, pivots, multipliers, every node's
// right-hand side); the natural axis keeps the rows of the matrix of second
// derivatives that its points need. All storage belongs to the caller:
// axis_reals() doubles bound with bind_axis(), plus the natural rows.
#ifndef TAVIK_GRID_AXIS_WEIGHTS_H
#define TAVIK_GRID_AXIS_WEIGHTS_H

#include "boundary/conventions.h"

namespace tavik::grid {

enum class AxisMethod : Int { linear = 0, cubic = 1, natural = 2, cubic_double = 3 };

// The non-zero part of one dimension's weights at a point: weights[m]
// belongs to level first + m (0-based); zeros may occur inside.
struct AxisSupport {
  Index first;
  Index count;
  const Real* weights;
};

struct Axis {
  AxisMethod method;
  Int deriv;  // 0 value, 1 first derivative, 2 second (natural only)
  Index n;
  const Real* lev;  // n levels, strictly increasing
  Real* weights;    // n (2 for linear)
  Real guess_scale;  // (n - 1) / range of the levels searched (see levels.h)
  // cubic (cubic_double: centre, half, scaled, recip, pivot, multiplier, z)
  Real centre, half;
  Real* scaled;      // n mapped levels
  Real* recip;       // n - 1 reciprocal widths r(k)
  Real* pivot;       // n
  Real* multiplier;  // n - 1
  Real* rhs;         // 5 per node i: its right-hand side in rows i-2..i+2
  Real* z;           // n
  Real* zmax;        // n, largest |z| from each level outwards
  Real rhs_max;      // largest magnitude in rhs
  // The windowed solve (see cubic_window.cpp): bounds that let a point's
  // weights come from a few levels around its interval.
  bool window_ready;  // the bounds below hold (pivots and multipliers positive)
  Real* zfwd;         // n, the forward elimination of one point
  Real* tail_lo;      // n: z(k) / zfwd(k) of the full solve lies in
  Real* tail_hi;      //   [tail_lo(k), tail_hi(k)] for k beyond j + 1
  Real* tail_max;     // n: max over k' >= k of |z(k')| / |zfwd(k)|, bounded
  Real* left_max;     // n: max over k' <= k of |z(k')| / |z(k)| below j, bounded
  Real* lanes;        // the scratch of points weighed together
  // natural
  Real* u;           // pivots of the second-derivative system, by row
  Real* v;           // its off-diagonal, by row
  Real* q;           // its multipliers, by row
  Real* column;      // n, one column of the solve
  Index* row_slot;   // n: slot of a stored row of S, or -1
  Real* rows;        // n per stored row
};

// Doubles of storage an axis needs, besides the natural rows and row_slot.
Index axis_reals(AxisMethod method, Index n);

// Points the axis at its levels and at axis_reals() doubles of storage.
void bind_axis(Axis& axis, AxisMethod method, Int deriv, Index n, const Real* lev, Real* block);

// The levels mapped affinely to [-1, 1] (centre, half, scaled, and the
// guess scale of the mapped levels), shared by cubic and cubic_double.
// False when the mapped levels are not strictly increasing.
bool map_levels(Axis& axis);

// Computes the point-independent parts of a cubic axis. False when the
// mapped levels are not strictly increasing or a part is not finite (widths
// below about 1e-18 of the range), so the weights could not be formed.
bool prepare_cubic_axis(Axis& axis);

// Natural axis: prepares the system, then marks in row_slot (n entries,
// set to -1 first by the caller) the two rows the point x needs.
void prepare_natural_axis(Axis& axis);
void mark_natural_rows(const Axis& axis, Real x);
// Numbers the marked rows 0, 1, ... and returns their count.
Index number_natural_rows(Axis& axis);
// Solves for every column of S and keeps the marked rows in axis.rows
// (count * n doubles, row by row).
void solve_natural_rows(Axis& axis);

// The weights at x (x inside [lev(1), lev(n)]; the natural rows it needs
// solved). count is 0 if x lies in no interval.
AxisSupport axis_weights(Axis& axis, Real x);

// True for a cubic axis whose weights can be formed for several points at
// once; cubic_weights_group() then gives those of x[0..count), count at
// most window_group (see grid/cubic_window.h), each in its own storage.
bool weighs_in_groups(const Axis& axis);
void cubic_weights_group(Axis& axis, const Real* x, int count, AxisSupport* out);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_AXIS_WEIGHTS_H
