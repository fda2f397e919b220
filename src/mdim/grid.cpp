// Uniform cell grid over the bounding box of m-dimensional nodes and the
// search for the next-nearest unmarked node.
//
// The grid has n_cell cells per axis; cell (i_1, ..., i_m), each i_j in
// 1..n_cell, is element sum_j (i_j - 1) * n_cell^(j-1) of cell_head (first
// axis fastest). Each cell holds a singly linked list of its nodes in
// ascending index order: cell_head gives the first node or 0, node_next the
// next one, and the last node links to itself.
//
// The search visits cubic shells ("layers") of cells of growing Chebyshev
// radius about the start cell, each layer in odometer order with the first
// axis as the fastest digit. Once a first unmarked node is found, the cells
// that can hold a nearer node form a box, and the search ends as soon as the
// layers cover it. Its per-axis state lives in search_work, an m x 5 matrix:
// layer lower bound, layer upper bound, visited cell, box lower bound, box
// upper bound (whole numbers held in reals).
#include <algorithm>
#include <cmath>

#include "boundary/export.h"
#include "mdim/mdim.h"
#include "mdim/registration.h"
#include "shared/reach.h"

namespace tavik::mdim {

namespace {

Real squared_distance(Int n_dim, const ColMajor1<const Real>& xs, Index a, Index b) {
  Real sum = 0.0;
  for (Index j = 1; j <= n_dim; ++j) {
    const Real d = xs(j, a) - xs(j, b);
    sum += d * d;
  }
  return sum;
}

// a is nearer than the best so far; a NaN distance ranks after every number.
bool nearer(Real d_sq, Real best_sq) {
  return d_sq < best_sq || (std::isnan(best_sq) && !std::isnan(d_sq));
}

}  // namespace

Int store(Int n_dim, Int n_nodes, const Real* x, Int n_cell, Real* cell_size, Real* grid_min,
          Int* cell_head, Int* node_next) {
  if (n_dim < 1 || n_nodes < 2 || n_cell < 1) return kStoreBadCount;
  const Index n_cells = cell_count(n_dim, n_cell);
  if (n_cells < 0 || !entries_fit(n_dim, n_nodes)) return kStoreBadCount;

  const ColMajor1<const Real> xs(x, n_dim);
  const Vec1<Real> size(cell_size);
  const Vec1<Real> low(grid_min);

  // Bounds, starting from node 1; comparisons with a NaN are false, so a NaN
  // of a later node never replaces a bound.
  for (Index j = 1; j <= n_dim; ++j) {
    low(j) = xs(j, 1);
    size(j) = xs(j, 1);
  }
  for (Index k = 2; k <= n_nodes; ++k) {
    for (Index j = 1; j <= n_dim; ++j) {
      const Real v = xs(j, k);
      if (v < low(j)) low(j) = v;
      if (v > size(j)) size(j) = v;
    }
  }
  for (Index j = 1; j <= n_dim; ++j) {
    size(j) = (size(j) - low(j)) / n_cell;
    if (size(j) == 0.0) return kStoreDegenerate;
  }

  for (Index e = 0; e < n_cells; ++e) cell_head[e] = 0;

  const Vec1<Int> next(node_next);
  for (Index k = 1; k <= n_nodes; ++k) {
    Index element = 0;
    Index stride = 1;
    for (Index j = 1; j <= n_dim; ++j) {
      element += (node_cell(xs(j, k) - low(j), size(j), n_cell) - 1) * stride;
      stride *= n_cell;
    }
    const Int node = static_cast<Int>(k);
    if (cell_head[element] == 0) {
      cell_head[element] = node;
    } else {
      Index tail = cell_head[element];
      while (next(tail) != tail) tail = next(tail);
      next(tail) = node;
    }
    next(k) = node;
  }
  return kStoreOk;
}

Nearest next_nearest(Int n_dim, const Real* x, Int center, Int n_cell, const Real* cell_size,
                     const Real* grid_min, const Int* cell_head, Int* node_next,
                     Real* search_work) {
  const Nearest none{0, 0.0};
  if (n_dim < 1 || n_cell < 1 || cell_count(n_dim, n_cell) < 0) return none;
  // x must hold column `center` and search_work 5 x n_dim reals.
  if (center < 1 || !entries_fit(n_dim, center) || !entries_fit(5, n_dim)) return none;

  const Index m = n_dim;
  const Index nc = n_cell;
  const ColMajor1<const Real> xs(x, m);
  const Vec1<const Real> size(cell_size);
  const Vec1<const Real> low(grid_min);
  const Vec1<Int> next(node_next);
  const ColMajor1<Real> state(search_work, m);
  // Columns of the search state.
  constexpr Index layer_lo = 1, layer_hi = 2, cell = 3, box_lo = 4, box_hi = 5;
  auto at = [&](Index j, Index col) { return static_cast<Index>(state(j, col)); };

  for (Index j = 1; j <= m; ++j) {
    if (!(size(j) > 0.0)) return none;
    const Real start = static_cast<Real>(cell_of((xs(j, center) - low(j)) / size(j), nc));
    state(j, layer_lo) = start;
    state(j, layer_hi) = start;
    state(j, box_lo) = 1.0;
    state(j, box_hi) = static_cast<Real>(nc);
  }

  Index best = 0;
  Real best_sq = 0.0;

  // Lower bounds of the distance along each axis from the centre to the
  // nodes of a cell, for passing over cells that cannot hold a nearer node
  // once one is known (for up to kGapAxes axes).
  constexpr Index kGapAxes = 16;
  AxisReach reach[kGapAxes];
  const bool bounded = m <= kGapAxes;
  if (bounded) {
    for (Index j = 1; j <= m; ++j) {
      reach[j - 1] = AxisReach(xs(j, center) - low(j), size(j), nc, 0.0);
    }
  }

  for (;;) {
    for (Index j = 1; j <= m; ++j) {
      state(j, cell) = static_cast<Real>(std::max(at(j, layer_lo), at(j, box_lo)));
    }
    for (;;) {
      // Only cells on the layer's boundary are new; the rest were searched
      // by earlier layers.
      bool other_on_layer = false;  // some axis after the first on the boundary
      Index element = 0;
      Index stride = nc;
      Real beyond_first = 0.0;  // squared distance bound from axes 2..m
      for (Index j = 2; j <= m; ++j) {
        const Index v = at(j, cell);
        if (v == at(j, layer_lo) || v == at(j, layer_hi)) other_on_layer = true;
        element += (v - 1) * stride;
        stride *= nc;
        if (bounded) {
          const Real g = reach[j - 1].gap(v);
          beyond_first += g * g;
        }
      }
      const Index v1 = at(1, cell);
      element += v1 - 1;
      const bool on_layer = other_on_layer || v1 == at(1, layer_lo) || v1 == at(1, layer_hi);
      // A cell whose nodes all lie farther than the best node so far cannot
      // change the result.
      bool far = false;
      if (best != 0 && bounded) {
        const Real g = reach[0].gap(v1);
        far = (beyond_first + g * g) * (1.0 - 1e-9) > best_sq;
      }
      if (on_layer && !far && cell_head[element] != 0) {
        Index k = cell_head[element];
        for (;;) {
          const Index t = next(k);
          if (t >= 0) {
            const Real d_sq = squared_distance(n_dim, xs, center, k);
            if (best == 0) {
              best = k;
              best_sq = d_sq;
              // The box of cells that can hold a node within sqrt(d_sq).
              // A NaN radius keeps the whole grid.
              const Real r = std::sqrt(d_sq);
              if (!std::isnan(r)) {
                for (Index j = 1; j <= m; ++j) {
                  const Real c = xs(j, center);
                  state(j, box_lo) = static_cast<Real>(cell_of((c - r - low(j)) / size(j), nc));
                  state(j, box_hi) = static_cast<Real>(reach_cell(c + r - low(j), size(j), nc));
                }
              }
            } else if (nearer(d_sq, best_sq)) {
              best = k;
              best_sq = d_sq;
            }
          }
          const Index following = t < 0 ? -t : t;
          if (following == k || following < 1) break;
          k = following;
        }
      }

      // Odometer step, first axis fastest; a carry out of the last axis
      // ends the layer. Along the first axis the step passes over cells
      // that would be passed over anyway: those inside the layer when no
      // other axis is on its boundary, and the whole rest of the line when
      // the other axes alone put it beyond the best node.
      const Index end1 = std::min(at(1, layer_hi), at(1, box_hi));
      if (best != 0 && bounded && beyond_first * (1.0 - 1e-9) > best_sq) {
        if (v1 < end1) state(1, cell) = static_cast<Real>(end1);
      } else if (!other_on_layer && v1 < at(1, layer_hi) - 1) {
        state(1, cell) = static_cast<Real>(std::min(at(1, layer_hi) - 1, end1));
      }
      Index j = 1;
      for (; j <= m; ++j) {
        const Index v = at(j, cell);
        if (v < std::min(at(j, layer_hi), at(j, box_hi))) {
          state(j, cell) = static_cast<Real>(v + 1);
          break;
        }
        state(j, cell) = static_cast<Real>(std::max(at(j, layer_lo), at(j, box_lo)));
      }
      if (j > m) break;
    }

    bool covered = true;
    for (Index j = 1; j <= m; ++j) {
      if (at(j, layer_lo) > at(j, box_lo) || at(j, layer_hi) < at(j, box_hi)) covered = false;
    }
    if (covered) break;
    for (Index j = 1; j <= m; ++j) {
      state(j, layer_lo) -= 1.0;
      state(j, layer_hi) += 1.0;
    }
  }

  if (best == 0) return none;
  next(best) = -next(best);
  return {static_cast<Int>(best), best_sq};
}

}  // namespace tavik::mdim

TAVIK_EXPORT void storem_(const int* n_dim, const int* n_nodes, const double* x,
                          const int* n_cell, int* status, const int* /*row_len*/,
                          const double* /*coef*/, double* cell_size, double* grid_min,
                          const double* /*radius_sq*/, int* cell_head, int* node_next,
                          const double* /*work_rows*/, const double* /*search_work*/) {
  *status = tavik::mdim::store(*n_dim, *n_nodes, x, *n_cell, cell_size, grid_min, cell_head,
                               node_next);
}

TAVIK_EXPORT void getnpm_(const int* n_dim, const int* /*n_nodes*/, const double* x,
                          const int* center, const int* n_cell, int* nearest_node,
                          double* nearest_dist_sq, const int* /*row_len*/,
                          const double* /*coef*/, const double* cell_size,
                          const double* grid_min, const double* /*radius_sq*/,
                          const int* cell_head, int* node_next, const double* /*work_rows*/,
                          double* search_work) {
  const tavik::mdim::Nearest found = tavik::mdim::next_nearest(
      *n_dim, x, *center, *n_cell, cell_size, grid_min, cell_head, node_next, search_work);
  *nearest_node = found.node;
  *nearest_dist_sq = found.dist_sq;
}
