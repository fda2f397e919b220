// Reduction of the non-zero box of a point's weights (see the header).
// Stage t (last dimension first) reads an array whose dimensions 0..t have
// the strides in_stride (the grid's block sizes at the first stage, the
// compact box afterwards) and writes the compact box over dimensions
// 0..t-1, first dimension fastest, into the other buffer.
#include "grid/tensor_eval.h"

#include <cmath>

namespace tavik::grid {

namespace {

Index max_support(const Axis& axis) {
  return axis.method == AxisMethod::linear ? 2 : axis.n;
}

void reduce_dimension(const Real* in, Index in_base, const Index* in_stride, int t,
                      const AxisSupport* support, Real* out) {
  const Real* w = support[t].weights;
  const Index count = support[t].count;
  const Index stride = in_stride[t];
  Index index[max_grid_dims] = {};
  Index pos = in_base;
  Index o = 0;
  for (;;) {
    const Real* line = in + pos;
    Real sum = 0.0;
    for (Index m = 0; m < count; ++m) {
      if (w[m] != 0.0) sum += w[m] * line[m * stride];
    }
    out[o++] = sum;
    int s = 0;
    for (; s < t; ++s) {
      if (++index[s] < support[s].count) {
        pos += in_stride[s];
        break;
      }
      pos -= (support[s].count - 1) * in_stride[s];
      index[s] = 0;
    }
    if (s == t) break;
  }
}

}  // namespace

Index box_capacity(const Axis* axes, int d) {
  Index capacity = 1;
  for (int s = 0; s + 1 < d; ++s) capacity *= max_support(axes[s]);
  return capacity;
}

Real contract_box(const GridEvaluation& grid, const AxisSupport* support) {
  const int d = grid.d;
  for (int t = 0; t < d; ++t) {
    if (support[t].count == 0) return 0.0;
  }
  Index in_stride[max_grid_dims];
  Index in_base = 0;
  for (int s = 0; s < d; ++s) {
    in_stride[s] = grid.n_star[s];
    in_base += support[s].first * grid.n_star[s];
  }
  const Real* in = grid.values;
  Real* out = grid.buffer_a;
  Real* other = grid.buffer_b;
  for (int t = d - 1; t >= 0; --t) {
    reduce_dimension(in, in_base, in_stride, t, support, out);
    in = out;
    in_base = 0;
    Index stride = 1;
    for (int s = 0; s < t; ++s) {
      in_stride[s] = stride;
      stride *= support[s].count;
    }
    Real* next = other;
    other = out;
    out = next;
  }
  return in[0];
}

void evaluate_points(const GridEvaluation& grid, const Real* points, Index n_out, Index begin,
                     Index end, Real* out) {
  const int d = grid.d;
  AxisSupport support[max_grid_dims];
  for (Index i = begin; i < end; ++i) {
    bool finite = true;
    bool inside = true;
    for (int t = 0; t < d; ++t) {
      const Real x = points[i + t * n_out];
      const Axis& axis = grid.axes[t];
      if (!std::isfinite(x)) {
        finite = false;
      } else if (!(axis.lev[0] <= x && x <= axis.lev[axis.n - 1])) {
        inside = false;
      }
    }
    if (!finite) {
      out[i] = grid.missing;
      continue;
    }
    if (!inside) {
      out[i] = grid.fill;
      continue;
    }
    for (int t = 0; t < d; ++t) support[t] = axis_weights(grid.axes[t], points[i + t * n_out]);
    const Real value = contract_box(grid, support);
    out[i] = std::isnan(value) ? grid.missing : value;
  }
}

}  // namespace tavik::grid
