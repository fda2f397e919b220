// Tensor-product evaluation of gridded data at points, from prepared axes.
//
// values holds the grid in column-major order (the first dimension
// fastest); points is an n_out x d column-major matrix. For every point the
// grid is reduced one dimension at a time, the last first, as the weight
// driver does: w(l) = sum over m of a(m) w(l + (m - 1) nStar(j)), the sum
// started at 0 and the terms added in increasing m. Only the box of levels
// whose weights are non-zero in every dimension is visited, and zero weights
// inside it are skipped: for finite grid values the terms left out are
// zeros, which leave every sum unchanged, so the results are the same bits.
// A missing (NaN) value inside the box makes the point's value NaN.
//
// Cubic points whose boxes nearly coincide (on grids of few levels, where
// every weight survives the cut-off) are reduced side by side, one point a
// lane over the union of their boxes, reading each grid value once for all
// of them. A lane's sums are its point's sums with added terms of zero
// weight, which for finite values are zeros and leave its bits unchanged; a
// lane whose result is not finite may have met a non-finite value through
// such a zero weight, and that point is reduced again alone.
#ifndef TAVIK_GRID_TENSOR_EVAL_H
#define TAVIK_GRID_TENSOR_EVAL_H

#include "boundary/conventions.h"
#include "grid/axis_weights.h"

namespace tavik::grid {

// With at least 2 levels per dimension and at most 2^31 - 1 grid values.
constexpr int max_grid_dims = 31;

struct GridEvaluation {
  int d;
  const Real* values;
  Index n_star[max_grid_dims + 1];  // block sizes, n_star[0] = 1
  Axis* axes;
  Real* buffer_a;  // each box_capacity() doubles
  Real* buffer_b;
  Real fill;     // value outside the levels
  Real missing;  // value at a non-finite point, or where a NaN was reached
  // Widest vectors of doubles the reduction may use (1, 2, 4 or 8; the
  // processor's widest by default). Every width gives the same bits.
  int max_lanes = 8;
  // Scratch of points reduced side by side, batch_reals() doubles; none
  // (the default) reduces every point alone.
  Real* batch = nullptr;
};

// Doubles of the scratch of points reduced side by side.
Index batch_reals(const Axis* axes, int d);

// Doubles each buffer needs: the largest box over the first d - 1 dimensions.
Index box_capacity(const Axis* axes, int d);

// The reduction of the box given by support (one per dimension).
Real contract_box(const GridEvaluation& grid, const AxisSupport* support);

// out[i] for points begin..end-1.
void evaluate_points(const GridEvaluation& grid, const Real* points, Index n_out, Index begin,
                     Index end, Real* out);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_TENSOR_EVAL_H
