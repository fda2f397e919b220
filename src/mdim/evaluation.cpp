// Value of the fitted m-dimensional interpolant at one point p:
//   sum_k w_k Q_k(p) / sum_k w_k  over the nodes k with |p - x_k| < R_k,
// with w_k = ((R_k - d_k) / (R_k d_k))^2 formed as
// (R^2 + d^2 - 2 sqrt(d^2 R^2)) / (d^2 R^2), and Q_k the nodal quadratic in
// nested form f_k + sum_l D_l (b_l + sum_{i<=l} a_il D_i), D = p - x_k.
//
// Only the cells within radius_max of p along every axis are visited, in
// odometer order (first axis fastest). search_work serves as an m x 3
// matrix: lower cell bound, upper cell bound and visited cell per axis
// (whole numbers held in reals).
#include <algorithm>
#include <cmath>
#include <limits>

#include "boundary/export.h"
#include "mdim/blend.h"
#include "mdim/mdim.h"
#include "mdim/registration.h"
#include "shared/reach.h"

namespace tavik::mdim {

Real value(Int n_dim, Int n_nodes, const Real* point, const Real* x, const Real* f, Int n_cell,
           Real radius_max, const FittedArrays& a, EvalPath path) {
  if (n_dim < 1 || n_cell < 1 || n_nodes < row_length(n_dim) || !(radius_max >= 0.0)) {
    return 0.0;
  }
  if (cell_count(n_dim, n_cell) < 0) return 0.0;
  const Index m = n_dim;
  if (!entries_fit(m, n_nodes) || !entries_fit(row_length(m) - 1, n_nodes) ||
      !entries_fit(3, m)) {
    return 0.0;
  }
  const Index nc = n_cell;
  const Vec1<const Real> p(point);
  const Vec1<const Real> size(a.cell_size);
  const Vec1<const Real> low(a.grid_min);
  for (Index j = 1; j <= m; ++j) {
    if (!(size(j) > 0.0)) return 0.0;
  }
  // A point with an undefined coordinate has an undefined value.
  for (Index j = 1; j <= m; ++j) {
    if (std::isnan(p(j))) return std::numeric_limits<Real>::quiet_NaN();
  }

  const ColMajor1<Real> box(a.search_work, m);
  constexpr Index lo = 1, hi = 2, cell = 3;
  auto at = [&](Index j, Index col) { return static_cast<Index>(box(j, col)); };
  for (Index j = 1; j <= m; ++j) {
    const Real delta = p(j) - low(j);
    const Index first = std::max<Index>(1, trunc_saturated((delta - radius_max) / size(j)) + 1);
    // Nodes just below a cell boundary are binned one cell up (node_cell),
    // so the box reaches that cell too.
    const Index last = std::min<Index>(
        nc, std::max(trunc_saturated((delta + radius_max) / size(j)) + 1,
                     trunc_saturated((delta + radius_max) / size(j) + 1.0)));
    if (first > last) return 0.0;  // farther than radius_max outside the grid
    box(j, lo) = static_cast<Real>(first);
    box(j, hi) = static_cast<Real>(last);
    box(j, cell) = static_cast<Real>(first);
  }

  const NodeView nodes{m, n_nodes, x, f, a.coef, a.radius_sq};
  ValueSums sums;

  // Adds the nodes of one cell; true at an exact hit.
  auto visit_cell = [&](Index element) {
    // The walk stops at a link outside 1..n_nodes and after n_nodes steps, so
    // that a damaged or still marked list can neither leave the arrays nor cycle.
    Index k = a.cell_head[element];
    for (Index steps = 0; k >= 1 && k <= n_nodes && steps < n_nodes; ++steps) {
      if (blend_value(nodes, k, point, sums)) return true;
      const Index following = a.node_next[k - 1];
      if (following == k) break;
      k = following;
    }
    return false;
  };

  // Moves the visited cell to the next one of the box, like an odometer
  // whose digits are the axes from `first` on, the lowest the fastest;
  // false once every cell has been visited.
  auto advance = [&](Index first) {
    for (Index j = first; j <= m; ++j) {
      const Index v = at(j, cell);
      if (v < at(j, hi)) {
        box(j, cell) = static_cast<Real>(v + 1);
        return true;
      }
      box(j, cell) = box(j, lo);
    }
    return false;
  };

  // With kBall each line of cells along the first axis is narrowed to the
  // cells that reach within radius_max of p, and lines that cannot reach
  // are passed over; a node farther than radius_max adds nothing, so the
  // nodes that do are met in the same order, and the visited cell in
  // search_work ends the same way.
  constexpr Index kMaxBallAxes = 12;
  bool ball = path == EvalPath::kBall && m <= kMaxBallAxes && std::isfinite(radius_max) &&
              at(1, hi) - at(1, lo) >= 4;
  const Real reach = widened_reach(radius_max);
  const Real reach_sq = reach * reach;
  AxisReach axis[kMaxBallAxes];
  for (Index j = 1; j <= m && ball; ++j) {
    const Real delta = p(j) - low(j);
    if (!std::isfinite(delta)) ball = false;
    axis[j - 1] = AxisReach(delta, size(j), nc, reach);
  }
  if (ball) {
    for (;;) {
      Real gap_sq = 0.0;
      Index base = 0;
      Index stride = nc;
      for (Index j = 2; j <= m; ++j) {
        const Index v = at(j, cell);
        const Real g = axis[j - 1].gap(v);
        gap_sq += g * g;
        base += (v - 1) * stride;
        stride *= nc;
      }
      const Real rest = reach_sq - gap_sq;
      if (rest >= 0.0) {
        const CellRange line = axis[0].cells(std::sqrt(rest));
        const Index first = std::max(line.lo, at(1, lo));
        const Index last = std::min(line.hi, at(1, hi));
        for (Index i = first; i <= last; ++i) {
          box(1, cell) = static_cast<Real>(i);
          if (visit_cell(base + (i - 1))) return value_result(sums);
        }
        box(1, cell) = box(1, lo);
      }
      if (!advance(2)) break;
    }
  } else {
    for (;;) {
      Index element = 0;
      Index stride = 1;
      for (Index j = 1; j <= m; ++j) {
        element += (at(j, cell) - 1) * stride;
        stride *= nc;
      }
      if (visit_cell(element)) return value_result(sums);
      if (!advance(1)) break;
    }
  }

  return value_result(sums);
}

}  // namespace tavik::mdim

TAVIK_EXPORT double qsmval_(const int* n_dim, const int* n_nodes, const double* point,
                            const double* x, const double* f, const int* n_cell,
                            const double* radius_max, int* row_len, const double* coef,
                            const double* cell_size, const double* grid_min,
                            const double* radius_sq, const int* cell_head,
                            const int* node_next, const double* /*work_rows*/,
                            double* search_work) {
  *row_len = tavik::mdim::saturate_int(tavik::mdim::row_length(*n_dim));
  const tavik::mdim::FittedArrays arrays{coef,      cell_size, grid_min,   radius_sq,
                                         cell_head, node_next, search_work};
  return tavik::mdim::value(*n_dim, *n_nodes, point, x, f, *n_cell, *radius_max, arrays);
}
