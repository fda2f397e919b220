// Several fields on one grid of levels (see tensor_fields.h). A point
// outside the levels gives grid.fill, a non-finite point and a point whose
// box holds a missing value grid.missing, as evaluate_points() gives them.
#include "grid/tensor_fields.h"

#include <cmath>

namespace tavik::grid {

void evaluate_field_points(const GridEvaluation& grid, Index n_fields, const Real* points,
                           Index n_out, Index begin, Index end, Real* out) {
  const int d = grid.d;
  const Index per_field = grid.n_star[d];
  GridEvaluation field = grid;
  // Only the cubic weights cost more than reading many grids point by
  // point: linear and natural grids (whose natural weights reach every
  // level) go field by field, each through evaluate_points().
  bool cubic = false;
  for (int t = 0; t < d; ++t) cubic = cubic || grid.axes[t].method == AxisMethod::cubic;
  if (!cubic) {
    for (Index f = 0; f < n_fields; ++f) {
      field.values = grid.values + f * per_field;
      evaluate_points(field, points, n_out, begin, end, out + n_out * f);
    }
    return;
  }
  AxisSupport support[max_grid_dims];
  for (Index i = begin; i < end; ++i) {
    bool finite = true, inside = true;
    for (int t = 0; t < d; ++t) {
      const Real x = points[i + t * n_out];
      const Axis& axis = grid.axes[t];
      if (!std::isfinite(x)) finite = false;
      if (!(axis.lev[0] <= x && x <= axis.lev[axis.n - 1])) inside = false;
    }
    if (!finite || !inside) {
      for (Index f = 0; f < n_fields; ++f) out[i + n_out * f] = finite ? grid.fill : grid.missing;
      continue;
    }
    for (int t = 0; t < d; ++t) support[t] = axis_weights(grid.axes[t], points[i + t * n_out]);
    for (Index f = 0; f < n_fields; ++f) {
      field.values = grid.values + f * per_field;
      const Real v = contract_box(field, support);
      out[i + n_out * f] = std::isnan(v) ? grid.missing : v;
    }
  }
}

}  // namespace tavik::grid
