// Fit of the nodes of one tile of the planar cell grid: a run of grid rows
// and the rows around it (the window), with the grid's corner, cell sizes
// and cell count of the whole fit.
//
// The window's nodes come in internal order (cell by cell), numbered from 1
// at the window's first node, so that the local grid, which has the whole
// grid's cells and only the window's nodes in them, holds every list of the
// window's cells in the same order as the whole grid. A search sequence
// that visits only cells of the window therefore sees exactly what it sees
// on the whole grid and returns the same nodes. Each fitted node is checked
// for that: from the farthest node its searches returned (squared distance
// D), no search visits cells beyond these rows from the node's own row:
// the first node a search meets lies in a layer no farther than the layer
// of the node it returns, L = floor(sqrt(D) / min(dx, dy)) + 2 at most; it
// lies within r1 = (L + 1) sqrt(dx^2 + dy^2) of the query, so the search
// box spans floor(r1 / dy) + 2 rows on either side at most, and the layers
// visited before the box was set, L. A node whose rows are not all in the
// window (where the grid does not end first) is reported as not checked,
// and is fitted again on the whole grid by the caller. So are the nodes
// from the first failed fit of a tile on.
//
// Tile list: nodes (2 x m values, x then y), f (m), node_next (m, local
// numbers), cell_head (the window's rows of the grid's heads, local
// numbers), row_first and row_last (the window's grid rows, 1-based),
// n_cell, grid_min, cell_size, limit (the whole fit's neighbour limit).
// Result: radius_sq and coef (5 per node) of the nodes `which` (local
// positions), checked (logical per node) and status (that of the first
// failed fit: kFitBadArgument for a value that is not finite; 0 when none
// failed).
#include <algorithm>
#include <cmath>

#include "planar/fit.h"
#include "rapi/planar_prepared.h"
#include "rapi/prepared_calls.h"
#include "shared/cover_tree.h"

namespace tavik::planar {

namespace {

// Rows on either side of the node's row that its searches may visit.
Index rows_reached(Real reach_sq, const GridFrame& g) {
  const Real r = std::sqrt(reach_sq) * (1.0 + 1e-9);
  const Real smaller = std::min(g.cell_dx, g.cell_dy);
  const Index layer = trunc_saturated(r / smaller) + 2;
  const Real first =
      static_cast<Real>(layer + 1) * std::sqrt(g.cell_dx * g.cell_dx + g.cell_dy * g.cell_dy) *
      (1.0 + 1e-9);
  const Index box = trunc_saturated(first / g.cell_dy) + 2;
  return std::max(layer, box);
}

}  // namespace

}  // namespace tavik::planar

SEXP tavik_planar_fit_tile(SEXP tile, SEXP n_fit_arg, SEXP n_weight_arg, SEXP which_arg) {
  using namespace tavik::planar;
  using tavik::Index;
  using tavik::Int;
  using tavik::Real;
  namespace shared = tavik::shared;
  const Index m = shared::field_length(tile, "f");
  if (m < 1) Rf_error("the tile has no nodes");
  const Real* nodes = shared::real_field(tile, "nodes", 2 * m);
  const Real* f = shared::real_field(tile, "f", m);
  const Int* next = shared::int_field(tile, "node_next", m);
  const Int n_cell = shared::int_scalar(shared::list_field(tile, "n_cell"), "n_cell");
  if (!cell_count_ok(n_cell)) Rf_error("the tile's 'n_cell' is not usable");
  const Int row_first = shared::int_scalar(shared::list_field(tile, "row_first"), "row_first");
  const Int row_last = shared::int_scalar(shared::list_field(tile, "row_last"), "row_last");
  if (row_first < 1 || row_last < row_first || row_last > n_cell) {
    Rf_error("the tile's rows are not rows of the grid");
  }
  const Index window = static_cast<Index>(row_last - row_first + 1) * n_cell;
  const Int* head = shared::int_field(tile, "cell_head", window);
  const Real* gmin = shared::real_field(tile, "grid_min", 2);
  const Real* size = shared::real_field(tile, "cell_size", 2);
  const Int limit = shared::int_scalar(shared::list_field(tile, "limit"), "limit");
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  if (limit < 1 || limit > kCandidateCap || n_fit < 5 || n_weight < 1 ||
      std::max(n_fit, n_weight) > limit) {
    Rf_error("the counts do not suit the tile");
  }
  if (TYPEOF(which_arg) != INTSXP) Rf_error("'which' must be an integer vector");
  const Index count = XLENGTH(which_arg);
  const Int* which = INTEGER(which_arg);
  for (Index c = 0; c < count; ++c) {
    if (which[c] < 1 || which[c] > m) Rf_error("'which' must hold positions of the tile");
  }
  // The searches follow the lists: they must stay inside the arrays.
  for (Index c = 0; c < window; ++c) {
    if (head[c] < 0 || head[c] > m) Rf_error("the tile's 'cell_head' is damaged");
  }
  for (Index c = 0; c < m; ++c) {
    if (next[c] < 1 || next[c] > m) Rf_error("the tile's 'node_next' is damaged");
  }
  // ... and end: every node once, in at most m steps.
  auto* seen = reinterpret_cast<unsigned char*>(R_alloc(m, 1));
  if (!shared::lists_hold_each_node_once(m, window, head, next, seen)) {
    Rf_error("the tile's cell lists are damaged (a list repeats a node or misses one)");
  }
  const GridFrame frame{gmin[0], gmin[1], size[0], size[1]};
  if (!frame_usable(frame)) Rf_error("the tile's grid is not usable");

  static const char* const names[] = {"radius_sq", "coef", "checked", "status"};
  SEXP out = shared::new_named_list(4, names);
  SEXP rsq = shared::new_element(out, 0, REALSXP, count);
  SEXP coef = shared::new_element(out, 1, REALSXP, kCoefPerNode * count);
  SEXP checked = shared::new_element(out, 2, LGLSXP, count);
  SEXP status = shared::new_element(out, 3, INTSXP, 1);
  const Index n_cells = static_cast<Index>(n_cell) * n_cell;
  Int* full_head = reinterpret_cast<Int*>(R_alloc(n_cells, sizeof(Int)));
  Int* links = reinterpret_cast<Int*>(R_alloc(m, sizeof(Int)));

  shared::run_guarded([&] {
    const Index offset = static_cast<Index>(row_first - 1) * n_cell;
    for (Index c = 0; c < n_cells; ++c) full_head[c] = 0;
    for (Index c = 0; c < window; ++c) full_head[offset + c] = head[c];
    for (Index c = 0; c < m; ++c) links[c] = next[c];
    const Real* x = nodes;
    const Real* y = nodes + m;
    INTEGER(status)[0] = tavik::kFitOk;
    bool failed = false;
    for (Index c = 0; c < count; ++c) {
      REAL(rsq)[c] = 0.0;
      for (Int e = 0; e < kCoefPerNode; ++e) REAL(coef)[c * kCoefPerNode + e] = 0.0;
      LOGICAL(checked)[c] = FALSE;
      if (failed) continue;
      const Int k = which[c];
      if (!std::isfinite(f[k - 1])) {
        INTEGER(status)[0] = tavik::kFitBadArgument;
        failed = true;
        continue;
      }
      const NodeFit r = fit_node(k, x, y, f, limit, n_fit, n_weight, n_cell, full_head, links,
                                 frame);
      // A failed fit leaves marks: the rest of the tile goes to the caller.
      if (r.status != tavik::kFitOk) {
        INTEGER(status)[0] = r.status;
        failed = true;
        continue;
      }
      const Index row = tavik::cell_of((y[k - 1] - frame.y_min) / frame.cell_dy, n_cell);
      const Index reach = std::isfinite(r.reach_sq) ? rows_reached(r.reach_sq, frame) : n_cell;
      const bool inside = std::max<Index>(1, row - reach) >= row_first &&
                          std::min<Index>(n_cell, row + reach) <= row_last;
      if (!inside) continue;
      REAL(rsq)[c] = r.radius_sq;
      for (Int e = 0; e < kCoefPerNode; ++e) REAL(coef)[c * kCoefPerNode + e] = r.coef[e];
      LOGICAL(checked)[c] = TRUE;
    }
  });
  UNPROTECT(1);
  return out;
}

// The order of the evaluation index of a tiled fit, from the internally
// ordered coordinates alone: computed while the workers fit the tiles.
SEXP tavik_planar_index_order(SEXP prepared) {
  namespace shared = tavik::shared;
  using tavik::Index;
  const Index n = shared::field_length(prepared, "f");
  if (n < 1) Rf_error("the prepared fit has no nodes");
  const double* nodes = shared::real_field(prepared, "nodes", 2 * n);
  // The order sorts the nodes by their coordinates: they must be numbers.
  for (Index i = 0; i < 2 * n; ++i) {
    if (!std::isfinite(nodes[i])) Rf_error("the prepared fit's 'nodes' are not all finite");
  }
  SEXP order = PROTECT(Rf_allocVector(INTSXP, n));
  shared::run_guarded(
      [&] { shared::build_cover_tree_order(n, 2, nodes, n, 1, INTEGER(order)); });
  UNPROTECT(1);
  return order;
}

// The node arrays of the index in that order, gathered while the workers
// fit (finish_tree() takes them as they are).
SEXP tavik_planar_index_gather(SEXP prepared, SEXP tree_order) {
  return tavik::shared::index_gather_call(
      prepared, tree_order, tavik::shared::Layout{2, tavik::planar::kCoefPerNode, false});
}

SEXP tavik_planar_finish_tree(SEXP prepared, SEXP radius_sq, SEXP coef, SEXP tree_order,
                              SEXP tree_boxes, SEXP gathered) {
  return tavik::shared::finish_call(prepared, radius_sq, coef,
                                    tavik::shared::Layout{2, tavik::planar::kCoefPerNode, false},
                                    tree_order, tree_boxes, gathered);
}
