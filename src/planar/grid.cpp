// Planar cell grid: binning of the nodes into n_cell x n_cell cells over
// their bounding box, and the search for the nearest unmarked node in square
// rings of cells around the cell of the query point.
//
// Arrays: x, y (n_nodes); cell_head (n_cell x n_cell, column-major, i along x
// fastest); node_next (n_nodes, links, negated while marked).
#include "planar/grid.h"

#include "boundary/export.h"
#include "planar/registration.h"

namespace tavik::planar {

Int build_grid(Int n_nodes, const Real* x, const Real* y, Int n_cell, Int* cell_head,
               Int* node_next, GridFrame& frame) {
  if (n_nodes < 2 || !cell_count_ok(n_cell)) return kStoreBadCount;

  Real x_lo = x[0], x_hi = x[0], y_lo = y[0], y_hi = y[0];
  bool finite = true;
  for (Index m = 0; m < n_nodes; ++m) {
    if (!std::isfinite(x[m]) || !std::isfinite(y[m])) finite = false;
    if (x[m] < x_lo) x_lo = x[m];
    if (x[m] > x_hi) x_hi = x[m];
    if (y[m] < y_lo) y_lo = y[m];
    if (y[m] > y_hi) y_hi = y[m];
  }
  const Real cells = static_cast<Real>(n_cell);
  frame.x_min = x_lo;
  frame.y_min = y_lo;
  frame.cell_dx = (x_hi - x_lo) / cells;
  frame.cell_dy = (y_hi - y_lo) / cells;
  // A cell size of 0 cannot locate anything; neither can one built from a
  // NaN or infinite coordinate, or an extent that overflows.
  if (frame.cell_dx == 0.0 || frame.cell_dy == 0.0 || !finite || !frame_usable(frame)) {
    return kStoreDegenerate;
  }

  const Index n = n_cell;
  const Index n_heads = n * n;
  for (Index c = 0; c < n_heads; ++c) cell_head[c] = 0;

  // Inserting at the head in descending node order leaves every list in
  // ascending order.
  for (Index m = n_nodes; m >= 1; --m) {
    const Index i = cell_of((x[m - 1] - frame.x_min) / frame.cell_dx, n);
    const Index j = cell_of((y[m - 1] - frame.y_min) / frame.cell_dy, n);
    Int& head = cell_head[(i - 1) + (j - 1) * n];
    const Int h = head;
    head = static_cast<Int>(m);
    node_next[m - 1] = (h != 0) ? h : static_cast<Int>(m);
  }
  return kStoreOk;
}

Nearest nearest_unmarked(Real qx, Real qy, const Real* x, const Real* y, Int n_cell,
                         const Int* cell_head, Int* node_next, const GridFrame& frame) {
  if (!cell_count_ok(n_cell) || !frame_usable(frame) || !std::isfinite(qx) ||
      !std::isfinite(qy)) {
    return {};
  }
  const Index n = n_cell;
  const Real delta_x = qx - frame.x_min;
  const Real delta_y = qy - frame.y_min;
  const Index i0 = cell_of(delta_x / frame.cell_dx, n);
  const Index j0 = cell_of(delta_y / frame.cell_dy, n);

  // Search box: the whole grid until the first unmarked node is met, then
  // (once) the cells that can hold a node at most as far away as that one.
  Index imin = 1, imax = n, jmin = 1, jmax = n;
  bool found = false;
  Int best = 0;
  Real best_d2 = 0.0;

  auto visit = [&](Index i, Index j) {
    Int m = cell_head[(i - 1) + (j - 1) * n];
    if (m == 0) return;
    for (;;) {
      const Int t = node_next[m - 1];
      if (t >= 0) {
        const Real ddx = x[m - 1] - qx;
        const Real ddy = y[m - 1] - qy;
        const Real d2 = ddx * ddx + ddy * ddy;
        if (!found) {
          found = true;
          best = m;
          best_d2 = d2;
          // Each limit clamped to 1..n at both ends: where rounding puts
          // delta - r at or beyond the far edge (coordinates near the
          // overflow threshold), the box still holds the edge cells.
          const Real r = std::sqrt(d2);
          imin = cell_of((delta_x - r) / frame.cell_dx, n);
          imax = cell_of((delta_x + r) / frame.cell_dx, n);
          jmin = cell_of((delta_y - r) / frame.cell_dy, n);
          jmax = cell_of((delta_y + r) / frame.cell_dy, n);
        } else if (d2 < best_d2) {
          best = m;
          best_d2 = d2;
        }
      }
      const Index next = (t < 0) ? -static_cast<Index>(t) : static_cast<Index>(t);
      if (next == m) return;
      m = static_cast<Int>(next);
    }
  };

  for (Index layer = 0;; ++layer) {
    const Index i1 = i0 - layer, i2 = i0 + layer;
    const Index j1 = j0 - layer, j2 = j0 + layer;
    for (Index j = j1; j <= j2 && j <= jmax; ++j) {
      if (j < jmin) continue;
      // Full rows at the bottom and top of the ring, only the two end cells
      // in between. Skipped cells change nothing, so jumping over the cells
      // left of the box visits the same cells in the same order.
      const bool full_row = (j == j1 || j == j2);
      if (full_row) {
        for (Index i = (i1 < imin ? imin : i1); i <= i2 && i <= imax; ++i) {
          if (i < imin) continue;  // the box may have moved during this row
          visit(i, j);
        }
      } else {
        if (i1 >= imin && i1 <= imax) visit(i1, j);
        if (i2 >= imin && i2 <= imax) visit(i2, j);
      }
    }
    if (i1 <= imin && i2 >= imax && j1 <= jmin && j2 >= jmax) break;
  }

  if (!found) return {};
  node_next[best - 1] = -node_next[best - 1];
  return {best, best_d2};
}

}  // namespace tavik::planar

TAVIK_EXPORT void store2_(const int* n_nodes, const double* x, const double* y,
                          const int* n_cell, int* cell_head, int* node_next, double* x_min,
                          double* y_min, double* cell_dx, double* cell_dy, int* status) {
  tavik::planar::GridFrame frame;
  const tavik::Int st =
      tavik::planar::build_grid(*n_nodes, x, y, *n_cell, cell_head, node_next, frame);
  if (st != tavik::kStoreBadCount) {
    *x_min = frame.x_min;
    *y_min = frame.y_min;
    *cell_dx = frame.cell_dx;
    *cell_dy = frame.cell_dy;
  }
  *status = st;
}

TAVIK_EXPORT void getnp2_(const double* query_x, const double* query_y, const double* x,
                          const double* y, const int* /*n_nodes*/, const int* n_cell,
                          const int* cell_head, int* node_next, const double* x_min,
                          const double* y_min, const double* cell_dx, const double* cell_dy,
                          int* nearest_node, double* nearest_dist_sq) {
  const tavik::planar::GridFrame frame{*x_min, *y_min, *cell_dx, *cell_dy};
  const tavik::planar::Nearest found = tavik::planar::nearest_unmarked(
      *query_x, *query_y, x, y, *n_cell, cell_head, node_next, frame);
  *nearest_node = found.node;
  *nearest_dist_sq = found.dist_sq;
}
