// Bodies of the private .Call entry points of the prepared interpolant that
// the three families share; each family's prepared.cpp supplies what is its
// own (its grid builder, its fit, its evaluation family) and registers the
// entry points.
//
// Lists passed between R and these bodies:
//   prepare  -> status, order, nodes, f, cell_head, node_next, grid_min,
//               cell_size, caller_cell_head, caller_node_next, search
//   finish   -> radius_max, and the evaluation index with the nodes in
//               its order: order, rank, nodes, f, index_radius_sq,
//               index_coef, tree_boxes, cell_lists
//   evaluate -> values (n_eval x width), covered
// Before finish the prepared fit's `nodes`, `f`, `cell_head` and
// `node_next` are in internal order (shared/prepared.h), the order of the
// fit; after it the node arrays are in index order, `rank` giving each
// node's internal position. `order` maps the position to the caller's
// node number. Coordinates are n x d (one column
// per axis) in the planar and trivariate families and d x n (one column per
// node) in the m-dimensional one; coefficients are n_coef x n and n x n_coef
// respectively, as the routines store them. The caller's arrays are an
// n x d matrix of nodes and an n x n_coef matrix of coefficients.
#ifndef TAVIK_RAPI_PREPARED_CALLS_H
#define TAVIK_RAPI_PREPARED_CALLS_H

#include <memory>
#include <vector>

#include "shared/cover_tree.h"
#include "shared/prepared.h"
#include "shared/prepared_fit.h"
#include "rapi/r_glue.h"

namespace tavik::shared {

// The cell lists kept with a fit, in 2 and 3 dimensions, with at most this
// many entries per node (the object's size against the candidates a point
// looks at). 4-D fits gained nothing from them (their balls meet too many
// cells for such lists), so fits in 4 and more dimensions keep none.
constexpr Index kStoredListsMaxDim = 3;
constexpr Index stored_entries_per_node(Index n_dim) { return n_dim <= 2 ? 12 : 16; }

struct Layout {
  Index n_dim;
  Index n_coef;
  bool node_major;  // coordinates d x n and coefficients n x n_coef (m-dimensional family)

  // Steps between the coordinates of one node and between nodes, for n nodes.
  Index coord_stride(Index n) const { return node_major ? 1 : n; }
  Index node_stride() const { return node_major ? n_dim : 1; }
  // Offsets of coordinate j and of coefficient e of node p among n nodes.
  Index coord(Index p, Index j, Index n) const { return p * node_stride() + j * coord_stride(n); }
  Index coefficient(Index p, Index e, Index n) const {
    return node_major ? p + e * n : e + p * n_coef;
  }
};

// R error unless the cell lists reach every node exactly once (so that the
// searches that follow them end and stay inside the arrays).
inline void require_intact_cell_lists(Index n, Index n_cells, const Int* head, const Int* next) {
  auto* seen = reinterpret_cast<unsigned char*>(R_alloc(n, 1));
  if (!lists_hold_each_node_once(n, n_cells, head, next, seen)) {
    Rf_error("the prepared fit's cell lists are damaged (a list leaves the nodes, repeats a "
             "node or misses one); fit the nodes again");
  }
}

// n_cell^n_dim, R error above 2^31 - 1.
Index total_cells(Index n_cell, Index n_dim);

// The internal cell grid of a fit as its preparation built it, held by an
// external pointer in the prepared list (`search`) for the fit chunks run
// in this process: they search these lists without checking and copying
// the whole grid again, so that a chunk touches only what the searches of
// its own nodes reach. `links` carries the searches' marks, which every
// node fit that succeeds clears again; `clean` is false from the start of
// a chunk until it ends without a failed node. `keep` holds what a family
// builds from the grid once for all the chunks of the fit.
struct ChunkKeep {
  virtual ~ChunkKeep() = default;
};
struct SearchGrid {
  Index n = 0;
  Index n_cells = 0;
  std::vector<Int> head;
  std::vector<Int> links;
  bool clean = true;
  std::unique_ptr<ChunkKeep> keep;
};

// The prepared list before the finish (nodes in internal order): n, order,
// nodes, f (when `values`; the fits of several fields take theirs apart),
// and n_cell, grid_min and cell_size when `grid` (else where the list has
// them). R error when a field is missing or of the wrong length, or the
// list holds no node.
PreparedFit read_unfitted(SEXP prepared, const Layout& layout, bool grid, bool values = true);

// The prepared list after the finish (nodes in index order): n, rank,
// nodes, radius_sq, n_cell, grid_min, cell_size, radius_max, tree_boxes
// and, when `values`, f and coef. R error as read_unfitted().
PreparedFit read_fitted(SEXP prepared, const Layout& layout, bool values);

// An external pointer, protected once (the caller unprotects), that will
// hold the search grid of the fit whose internal order is `order`; empty
// until fill_search_grid().
SEXP new_search_grid(SEXP order);
void fill_search_grid(SEXP search, Index n, Index n_cells, const Int* head, const Int* next);

// The search grid this process made for the nodes of the prepared list
// when it is clean, else nullptr (a serialized copy, another fit's, or
// marks left by a failed node).
SearchGrid* clean_search_grid(SEXP prepared, Index n, Index n_cells);

// The cell grid a fit chunk searches: the prepared fit's search grid when
// this process made it for these nodes and it is clean; otherwise the
// lists of the prepared list, checked (R error when damaged), with a copy
// of the links for the marks.
struct ChunkGrid {
  const Int* head;
  Int* links;
  SearchGrid* kept;  // the search grid, or nullptr for a copy
};
ChunkGrid chunk_grid(SEXP prepared, Index n, Index n_cells);

// Internal order from the caller's grid. store(coords, cell_head,
// node_next, grid_min, cell_size) builds the caller's grid from the
// coordinates in the family's layout and returns the grid builder's status.
template <class Store>
SEXP prepare_call(SEXP x, SEXP f, SEXP n_cell_arg, const Layout& layout, Store&& store) {
  const Index d = layout.n_dim;
  if (TYPEOF(x) != REALSXP || XLENGTH(x) % d != 0) Rf_error("'x' must be a double matrix");
  const Index n = XLENGTH(x) / d;
  if (TYPEOF(f) != REALSXP || XLENGTH(f) != n) Rf_error("'f' must have one value per node");
  if (n < 2 || n > 2147483647) Rf_error("unusable number of nodes");
  const Index n_cell = int_scalar(n_cell_arg, "n_cell");
  if (n_cell < 1) Rf_error("'n_cell' must be at least 1");
  const Index n_cells = total_cells(n_cell, d);

  static const char* const names[] = {"status",    "order",     "nodes",
                                      "f",         "cell_head", "node_next",
                                      "grid_min",  "cell_size", "caller_cell_head",
                                      "caller_node_next", "search"};
  SEXP out = new_named_list(11, names);
  SEXP status = new_element(out, 0, INTSXP, 1);
  SEXP order = new_element(out, 1, INTSXP, n);
  SEXP nodes = new_element(out, 2, REALSXP, n * d);
  SEXP f_int = new_element(out, 3, REALSXP, n);
  SEXP head = new_element(out, 4, INTSXP, n_cells);
  SEXP next = new_element(out, 5, INTSXP, n);
  SEXP grid_min = new_element(out, 6, REALSXP, d);
  SEXP cell_size = new_element(out, 7, REALSXP, d);
  SEXP caller_head = new_element(out, 8, INTSXP, n_cells);
  SEXP caller_next = new_element(out, 9, INTSXP, n);
  SEXP search = new_search_grid(order);
  SET_VECTOR_ELT(out, 10, search);
  UNPROTECT(1);
  Real* coords = layout.node_major ? reinterpret_cast<Real*>(R_alloc(n * d, sizeof(Real)))
                                   : REAL(x);
  Int* position = reinterpret_cast<Int*>(R_alloc(n, sizeof(Int)));

  run_guarded([&] {
    const Real* xc = REAL(x);
    if (layout.node_major) {
      for (Index k = 0; k < n; ++k) {
        for (Index j = 0; j < d; ++j) coords[layout.coord(k, j, n)] = xc[k + j * n];
      }
    }
    for (Index j = 0; j < d; ++j) REAL(grid_min)[j] = REAL(cell_size)[j] = 0.0;
    INTEGER(status)[0] = store(coords, INTEGER(caller_head), INTEGER(caller_next),
                               REAL(grid_min), REAL(cell_size));
    Int* ord = INTEGER(order);
    if (INTEGER(status)[0] == 0 &&
        !cell_order(n, n_cells, INTEGER(caller_head), INTEGER(caller_next), ord, position)) {
      INTEGER(status)[0] = -1;
    }
    if (INTEGER(status)[0] != 0) {
      // A failed preparation hands back zeros, never unwritten memory.
      for (SEXP v : {order, nodes, f_int, head, next, caller_head, caller_next}) zero_fill(v);
      return;
    }
    renumber_grid(n, n_cells, INTEGER(caller_head), INTEGER(caller_next), ord, position,
                  INTEGER(head), INTEGER(next));
    fill_search_grid(search, n, n_cells, INTEGER(head), INTEGER(next));
    Real* nd = REAL(nodes);
    for (Index p = 0; p < n; ++p) {
      const Index k = ord[p] - 1;
      REAL(f_int)[p] = REAL(f)[k];
      for (Index j = 0; j < d; ++j) nd[layout.coord(p, j, n)] = xc[k + j * n];
    }
  });
  UNPROTECT(1);
  return out;
}

// Fits the internally ordered nodes first..last (1-based) of the prepared
// fit (`fit`, read from the list `prepared` by read_unfitted()), whose
// `cell_head` and `node_next` are its grid in internal numbering (or
// `search`, chunk_grid()), and returns status, node (the
// caller's number of the node that failed), radius_sq and coef (n_coef per
// node, node after node). fit_one(k, cell_head, node_next, radius_sq,
// coef) fits node k on links it may mark and returns its status (0
// success). `usable` says whether the counts suit the family's fit
// (status 1 otherwise).
template <class FitOne>
SEXP fit_nodes_call(SEXP prepared, const PreparedFit& fit, SEXP first_arg, SEXP last_arg,
                    const Layout& layout, bool usable, FitOne&& fit_one) {
  const Index n = fit.n;
  if (n < 2) Rf_error("the prepared fit has too few nodes");
  const Int* order = fit.order;
  const Index n_cells = total_cells(fit.n_cell, layout.n_dim);
  const Real* f = fit.f;
  const Int first = int_scalar(first_arg, "first");
  const Int last = int_scalar(last_arg, "last");
  if (first < 1 || last < first || last > n) Rf_error("'first' and 'last' must span nodes of the fit");
  const Index count = static_cast<Index>(last) - first + 1;
  const Index nq = layout.n_coef;

  static const char* const names[] = {"status", "node", "radius_sq", "coef"};
  SEXP out = new_named_list(4, names);
  SEXP status = new_element(out, 0, INTSXP, 1);
  SEXP node = new_element(out, 1, INTSXP, 1);
  SEXP rsq = new_element(out, 2, REALSXP, count);
  SEXP coef = new_element(out, 3, REALSXP, nq * count);

  // The searches follow the lists: they must end, and stay inside the
  // arrays.
  const ChunkGrid grid = chunk_grid(prepared, n, n_cells);
  run_guarded([&] {
    INTEGER(status)[0] = 0;
    INTEGER(node)[0] = 0;
    for (Index m = first - 1; m < last && usable; ++m) usable = std::isfinite(f[m]);
    Index done = 0;  // nodes whose results are written
    if (usable) {
      if (grid.kept != nullptr) grid.kept->clean = false;
      bool failed = false;
      for (Int k = first; k <= last; ++k, ++done) {
        const Int st = fit_one(k, grid.head, grid.links, REAL(rsq) + (k - first),
                               REAL(coef) + (k - first) * nq);
        if (st != 0) {
          INTEGER(status)[0] = st;
          INTEGER(node)[0] = order[k - 1];
          failed = true;
          break;
        }
      }
      // A failed node may leave its marks.
      if (grid.kept != nullptr) grid.kept->clean = !failed;
    } else {
      INTEGER(status)[0] = 1;
    }
    // Nodes not fitted (after a failure) get zeros, never unwritten memory.
    for (Index m = done; m < count; ++m) {
      REAL(rsq)[m] = 0.0;
      for (Index e = 0; e < nq; ++e) REAL(coef)[m * nq + e] = 0.0;
    }
  });
  UNPROTECT(1);
  return out;
}

// Largest radius and evaluation index, with the fitted arrays in its order,
// from the internal ones. The index is built here, or its order
// given as built apart (tree_order; R_NilValue when not), with its boxes
// (tree_boxes) or without (R_NilValue: computed here), and with the node
// arrays that need no fit already in its order (gathered, from
// index_gather_call() for that order; R_NilValue: gathered here).
SEXP finish_call(SEXP prepared, SEXP radius_sq, SEXP coef, const Layout& layout,
                 SEXP tree_order = R_NilValue, SEXP tree_boxes = R_NilValue,
                 SEXP gathered = R_NilValue);

// list(order, nodes, f) of the prepared fit in the index order tree_order
// (a permutation of the internal positions, 0-based): what finish_call()
// returns under these names, made before the fit.
SEXP index_gather_call(SEXP prepared, SEXP tree_order, const Layout& layout);

// Plans and fills the ball grid of the fitted nodes (read_fitted()) over
// the points; alloc(cells, entries, start, nodes, crowded) sets the three
// arrays (cells + 1, entries and cells long). False when no grid serves.
template <class Alloc>
bool build_point_grid(const PreparedFit& fit, SEXP points, const Layout& layout, BallGrid& grid,
                      Alloc&& alloc) {
  const Index d = layout.n_dim;
  const Index n = fit.n;
  const Int* rank = fit.rank;
  const Real* nodes = fit.nodes;
  const Real* rsq = fit.radius_sq;
  if (TYPEOF(points) != REALSXP || XLENGTH(points) % d != 0) {
    Rf_error("'points' must be a double matrix with %d columns", static_cast<int>(d));
  }
  const Index n_eval = XLENGTH(points) / d;
  const Index coord_stride = layout.coord_stride(n);
  const Index node_stride = layout.node_stride();
  Index entries = 0;
  run_guarded([&] {
    entries = plan_ball_grid(n, d, nodes, coord_stride, node_stride, rsq, n_eval, REAL(points),
                             grid);
  });
  if (entries <= 0) return false;
  const Index cells = grid.n_cells();
  Int* start = nullptr;
  Int* listed = nullptr;
  unsigned char* crowded = nullptr;
  alloc(cells, entries, start, listed, crowded);
  Int* by_rank = reinterpret_cast<Int*>(R_alloc(n, sizeof(Int)));
  Int* spans = reinterpret_cast<Int*>(R_alloc(2 * d * n, sizeof(Int)));
  bool filled = false;
  run_guarded([&] {
    filled = fill_ball_grid(n, nodes, coord_stride, node_stride, rsq, rank, grid, start, listed,
                            crowded, by_rank, spans);
  });
  return filled;
}

// The ball grid over all the points of a prediction, for its chunks:
// list(n_nodes, count, lo, scale, start, nodes, crowded, order), order
// being the points in a spatially coherent order (1-based); NULL when no
// grid serves (too few points for the nodes, or no grid fits). For a fit
// that keeps its cell lists only list(n_nodes, order): its chunks read the
// fit's lists.
SEXP index_call(SEXP prepared, SEXP points, const Layout& layout);

// The cell lists of a finished fit (a ball grid over the box lo..hi of
// its n nodes in index order): list(n_nodes, count, lo, scale, start,
// nodes, crowded), NULL when no grid serves or d > kStoredListsMaxDim.
SEXP cell_lists_call(Index n, Index d, const Real* coords, Index coord_stride, Index node_stride,
                     const Real* rsq, const Int* rank, const Real* lo, const Real* hi);

// The ball grid that index_call() made, read back (R error when it does
// not belong to a fit of n nodes in d dimensions).
void read_index(SEXP index, Index n, Index d, BallGrid& grid);

// Values (and gradients) at the points (n_eval x d) with coverage.
// make(fit) returns the family's evaluation view (see evaluate_points())
// of the fitted nodes (read_fitted()). With
// `guarded` the list also holds `range` (n_eval x 2: the smallest and
// largest data value of the nodes blended at each point, NA where none)
// and `grown` (shared/guard.h: uncovered points given the nodal function
// of the node nearest to covering them, when grow_arg is TRUE). index is
// NULL (the call chooses its own) or what index_call() made for the whole
// prediction these points are a chunk of.
template <class Make>
SEXP evaluate_call(SEXP prepared, SEXP points, SEXP gradient_arg, const Layout& layout,
                   Make&& make, bool guarded = false, SEXP grow_arg = R_NilValue,
                   SEXP index = R_NilValue) {
  const Index d = layout.n_dim;
  if (d > kMaxPreparedDim) Rf_error("more than %d coordinates", static_cast<int>(kMaxPreparedDim));
  if (TYPEOF(gradient_arg) != LGLSXP || XLENGTH(gradient_arg) != 1) {
    Rf_error("'gradient' must be TRUE or FALSE");
  }
  const bool gradient = LOGICAL(gradient_arg)[0] == TRUE;
  const PreparedFit fit = read_fitted(prepared, layout, true);
  const Index n = fit.n;
  const Int* rank = fit.rank;
  const Real* f = fit.f;
  if (TYPEOF(points) != REALSXP || XLENGTH(points) % d != 0) {
    Rf_error("'points' must be a double matrix with %d columns", static_cast<int>(d));
  }
  const Index n_eval = XLENGTH(points) / d;
  const Index width = gradient ? d + 1 : 1;

  static const char* const names[] = {"values", "covered", "range", "grown"};
  SEXP out = new_named_list(guarded ? 4 : 2, names);
  SEXP values = Rf_allocMatrix(REALSXP, static_cast<int>(n_eval), static_cast<int>(width));
  SET_VECTOR_ELT(out, 0, values);
  SEXP covered = new_element(out, 1, LGLSXP, n_eval);
  Real* range = nullptr;
  int* grown = nullptr;
  bool grow = false;
  if (guarded) {
    if (TYPEOF(grow_arg) != LGLSXP || XLENGTH(grow_arg) != 1 || LOGICAL(grow_arg)[0] == NA_LOGICAL) {
      Rf_error("'grow' must be TRUE or FALSE");
    }
    grow = LOGICAL(grow_arg)[0] == TRUE;
    SEXP range_m = Rf_allocMatrix(REALSXP, static_cast<int>(n_eval), 2);
    SET_VECTOR_ELT(out, 2, range_m);
    range = REAL(range_m);
    grown = LOGICAL(new_element(out, 3, LGLSXP, n_eval));
    for (Index i = 0; i < n_eval; ++i) grown[i] = 0;
  }
  SEXP stored = list_field(prepared, "cell_lists");
  const bool chunk = index != R_NilValue;
  const EvaluationPlan plan =
      plan_evaluation(n, n_eval, stored != R_NilValue, chunk,
                      chunk && TYPEOF(index) == VECSXP && list_field(index, "count") != R_NilValue);
  BallGrid ball_grid;
  bool use_grid = false;
  switch (plan.source) {
    case CandidateSource::kGivenGrid:
      read_index(index, n, d, ball_grid);
      use_grid = true;
      break;
    case CandidateSource::kFitLists:
      // An index from index_call() then only says that the points come in
      // its order.
      if (chunk) {
        if (TYPEOF(index) != VECSXP) Rf_error("'index' is not an evaluation index");
        if (int_field(index, "n_nodes", 1)[0] != n) Rf_error("'index' belongs to another fit");
      }
      read_index(stored, n, d, ball_grid);
      use_grid = true;
      break;
    case CandidateSource::kPointGrid:
      use_grid = build_point_grid(
          fit, points, layout, ball_grid,
          [](Index cells, Index entries, Int*& start, Int*& listed, unsigned char*& crowded) {
            start = reinterpret_cast<Int*>(R_alloc(cells + 1, sizeof(Int)));
            listed = reinterpret_cast<Int*>(R_alloc(entries, sizeof(Int)));
            crowded = reinterpret_cast<unsigned char*>(R_alloc(cells, 1));
          });
      break;
    case CandidateSource::kTree:
      break;
  }
  const BallGrid* grid = use_grid ? &ball_grid : nullptr;

  EvaluationScratch scratch;
  auto make_room = [&](Index room) {
    scratch.room = room;
    scratch.candidates = reinterpret_cast<Int*>(R_alloc(room, sizeof(Int)));
    scratch.keys = reinterpret_cast<std::uint64_t*>(R_alloc(room, sizeof(std::uint64_t)));
  };
  make_room(first_candidate_room(n));
  if (plan.reorder) {
    scratch.point_seq = reinterpret_cast<Int*>(R_alloc(n_eval, sizeof(Int)));
    scratch.order_scratch =
        reinterpret_cast<Int*>(R_alloc(order_points_scratch(grid, n_eval), sizeof(Int)));
  }
  bool complete = false;
  auto run = [&] {
    const auto fam = make(fit);
    const CoverTree tree{n, d, fit.tree_boxes};
    complete = evaluate_planned(fam, tree, grid, plan, n_eval, REAL(points), rank, f, gradient,
                                width, REAL(values), LOGICAL(covered), range, grow, grown,
                                scratch);
  };
  run_guarded(run);
  if (!complete) {
    make_room(full_candidate_room(n));
    run_guarded(run);
  }
  UNPROTECT(1);
  return out;
}

}  // namespace tavik::shared

#endif  // TAVIK_RAPI_PREPARED_CALLS_H
