// Building the cell grid of three-dimensional nodes and searching it for the
// nearest unmarked node (layout of the arrays in grid.h).
#include "trivariate/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "boundary/export.h"
#include "trivariate/registration.h"

namespace tavik::trivariate {

namespace {

// Smallest and largest value of v[0..n); both NaN when any value is NaN.
void axis_bounds(Int n, const Real* v, Real& lo, Real& hi) {
  lo = v[0];
  hi = v[0];
  bool has_nan = false;
  for (Int m = 0; m < n; ++m) {
    const Real c = v[m];
    if (c != c) has_nan = true;
    if (c < lo) lo = c;
    if (c > hi) hi = c;
  }
  if (has_nan) {
    lo = std::numeric_limits<Real>::quiet_NaN();
    hi = lo;
  }
}

// Range of cells along one axis that can hold a point within r of a point
// at offset delta from the grid corner, each end clamped to 1..n_cell: where
// rounding puts delta - r at or beyond the far edge (coordinates near the
// overflow threshold), the range still holds the edge cell.
void axis_range(Real delta, Real r, Real size, Index n_cell, Index& lo, Index& hi) {
  lo = cell_of((delta - r) / size, n_cell);
  hi = cell_of((delta + r) / size, n_cell);
}

}  // namespace

Int store_grid(Int n_nodes, const Real* x, const Real* y, const Real* z, Int n_cell,
               Int* cell_head, Int* node_next, Real* grid_min, Real* cell_size) {
  if (!cell_count_ok(n_cell) || n_nodes < 2) return kStoreBadCount;

  const Real* coords[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    Real lo = 0.0;
    Real hi = 0.0;
    axis_bounds(n_nodes, coords[a], lo, hi);
    grid_min[a] = lo;
    cell_size[a] = (hi - lo) / n_cell;
  }
  if (!extent_ok(cell_size[0]) || !extent_ok(cell_size[1]) || !extent_ok(cell_size[2])) {
    return kStoreDegenerate;
  }

  const Index n = n_cell;
  const Index total = n * n * n;
  std::fill(cell_head, cell_head + total, 0);
  // Inserting from the highest index down at the head leaves every list in
  // ascending order.
  for (Int m = n_nodes; m >= 1; --m) {
    const Index i = cell_of((x[m - 1] - grid_min[0]) / cell_size[0], n);
    const Index j = cell_of((y[m - 1] - grid_min[1]) / cell_size[1], n);
    const Index k = cell_of((z[m - 1] - grid_min[2]) / cell_size[2], n);
    Int& head = cell_head[cell_offset(i, j, k, n)];
    node_next[m - 1] = (head != 0) ? head : m;
    head = m;
  }
  return kStoreOk;
}

Nearest nearest_unmarked(Real qx, Real qy, Real qz, const Real* x, const Real* y,
                         const Real* z, Int n_cell, const Int* cell_head, Int* node_next,
                         const Real* grid_min, const Real* cell_size) {
  if (!cell_count_ok(n_cell) || !extent_ok(cell_size[0]) || !extent_ok(cell_size[1]) ||
      !extent_ok(cell_size[2])) {
    return {0, 0.0};
  }
  const Index n = n_cell;
  const Real delta_x = qx - grid_min[0];
  const Real delta_y = qy - grid_min[1];
  const Real delta_z = qz - grid_min[2];
  const Index i0 = cell_of(delta_x / cell_size[0], n);
  const Index j0 = cell_of(delta_y / cell_size[1], n);
  const Index k0 = cell_of(delta_z / cell_size[2], n);

  // The search box starts as the whole grid and shrinks once, when the
  // first unmarked node is found, to the cells within its distance.
  Index imin = 1, imax = n, jmin = 1, jmax = n, kmin = 1, kmax = n;
  bool found = false;
  Int best = 0;
  Real best_sq = 0.0;

  auto visit = [&](Index i, Index j, Index k) {
    Index m = cell_head[cell_offset(i, j, k, n)];
    if (m <= 0) return;
    for (;;) {
      const Index t = node_next[m - 1];
      if (t >= 0) {
        const Real d_sq = squared_distance(x[m - 1] - qx, y[m - 1] - qy, z[m - 1] - qz);
        if (!found) {
          found = true;
          best = static_cast<Int>(m);
          best_sq = d_sq;
          const Real r = std::sqrt(d_sq);
          axis_range(delta_x, r, cell_size[0], n, imin, imax);
          axis_range(delta_y, r, cell_size[1], n, jmin, jmax);
          axis_range(delta_z, r, cell_size[2], n, kmin, kmax);
        } else if (d_sq < best_sq) {
          best = static_cast<Int>(m);
          best_sq = d_sq;
        }
      }
      const Index link = (t < 0) ? -t : t;
      if (link == m || link == 0) return;
      m = link;
    }
  };

  // Shell L holds the cells of the cube of half-width L around the start
  // cell that lie on its faces. Every box limit stays within 1..n, so the
  // shells cover the box after at most n - 1 steps.
  for (Index layer = 0;; ++layer) {
    const Index i1 = i0 - layer, i2 = i0 + layer;
    const Index j1 = j0 - layer, j2 = j0 + layer;
    const Index k1 = k0 - layer, k2 = k0 + layer;
    for (Index k = k1; k <= k2 && k <= kmax;) {
      if (k < kmin) {
        k = kmin;
        continue;
      }
      for (Index j = j1; j <= j2 && j <= jmax;) {
        if (j < jmin) {
          j = jmin;
          continue;
        }
        const bool on_face = (k == k1 || k == k2 || j == j1 || j == j2);
        for (Index i = i1; i <= i2 && i <= imax;) {
          if (i < imin) {
            i = imin;
            continue;
          }
          if (!on_face && i != i1 && i != i2) {
            i = i2;  // inner cells were visited in earlier shells
            continue;
          }
          visit(i, j, k);
          ++i;
        }
        ++j;
      }
      ++k;
    }
    if (i1 <= imin && i2 >= imax && j1 <= jmin && j2 >= jmax && k1 <= kmin && k2 >= kmax) {
      break;
    }
  }

  if (!found) return {0, 0.0};
  node_next[best - 1] = -node_next[best - 1];
  return {best, best_sq};
}

}  // namespace tavik::trivariate

TAVIK_EXPORT void store3_(const int* n_nodes, const double* x, const double* y, const double* z,
                          const int* n_cell, int* cell_head, int* node_next, double* grid_min,
                          double* cell_size, int* status) {
  *status = tavik::trivariate::store_grid(*n_nodes, x, y, z, *n_cell, cell_head, node_next,
                                          grid_min, cell_size);
}

TAVIK_EXPORT void getnp3_(const int* /*n_nodes*/, const double* query_x, const double* query_y,
                          const double* query_z, const double* x, const double* y,
                          const double* z, const int* n_cell, const int* cell_head,
                          int* node_next, const double* grid_min, const double* cell_size,
                          int* nearest_node, double* nearest_dist_sq) {
  const tavik::trivariate::Nearest found = tavik::trivariate::nearest_unmarked(
      *query_x, *query_y, *query_z, x, y, z, *n_cell, cell_head, node_next, grid_min, cell_size);
  *nearest_node = found.node;
  *nearest_dist_sq = found.dist_sq;
}
