// The shared .Call bodies of the prepared interpolant that need no family
// code (see prepared_calls.h).
#include "rapi/prepared_calls.h"

#include <algorithm>
#include <memory>

namespace tavik::shared {

// Multiplies one dimension at a time and tests after each factor, so the running product is at
// most 2^31 - 1 whenever the next multiplication starts. For three dimensions, 1290 cells per side
// give 2146689000 and pass, while 1291 give 2151685171 and raise the R error.
Index total_cells(Index n_cell, Index n_dim) {
  Index total = 1;
  for (Index j = 0; j < n_dim; ++j) {
    total *= n_cell;
    if (total > 2147483647) Rf_error("'n_cell'^%d exceeds 2^31 - 1", static_cast<int>(n_dim));
  }
  return total;
}

// Reads a fit still in internal order, before finish_call() builds its index. The node count comes
// from the length of 'order', and the other arrays are requested at lengths derived from it. With
// values false, f is not read and must not be used by the caller.
PreparedFit read_unfitted(SEXP prepared, const Layout& layout, bool grid, bool values) {
  PreparedFit fit;
  const Index d = layout.n_dim;
  fit.n_dim = d;
  fit.n = field_length(prepared, "order");
  if (fit.n < 1) Rf_error("the prepared fit has no nodes");
  fit.order = int_field(prepared, "order", fit.n);
  fit.nodes = real_field(prepared, "nodes", fit.n * d);
  if (values) fit.f = real_field(prepared, "f", fit.n);
  // A part of the nodes may come without a grid. Then grid_min is not set here, and finish_call()
  // takes a null grid_min as the sign to build no cell lists. With grid true the fields are
  // requested even when the list has no grid_min.
  if (grid || list_field(prepared, "grid_min") != R_NilValue) {
    fit.grid_min = real_field(prepared, "grid_min", d);
    fit.cell_size = real_field(prepared, "cell_size", d);
    fit.n_cell = int_scalar(list_field(prepared, "n_cell"), "n_cell");
  }
  return fit;
}

// Reads a finished fit, whose node arrays are in index order; here the count comes from 'rank'.
// With values false, f and coef are left out, which is enough for index_call(), as it orders
// points and evaluates nothing.
PreparedFit read_fitted(SEXP prepared, const Layout& layout, bool values) {
  PreparedFit fit;
  const Index d = layout.n_dim;
  const Index n = field_length(prepared, "rank");
  if (n < 1) Rf_error("the prepared fit has no nodes");
  fit.n_dim = d;
  fit.n = n;
  fit.rank = int_field(prepared, "rank", n);
  fit.nodes = real_field(prepared, "nodes", n * d);
  if (values) {
    fit.f = real_field(prepared, "f", n);
    fit.coef = real_field(prepared, "coef", n * layout.n_coef);
  }
  fit.radius_sq = real_field(prepared, "radius_sq", n);
  fit.grid_min = real_field(prepared, "grid_min", d);
  fit.cell_size = real_field(prepared, "cell_size", d);
  fit.n_cell = int_scalar(list_field(prepared, "n_cell"), "n_cell");
  fit.radius_max = real_scalar(list_field(prepared, "radius_max"), "radius_max");
  // The boxes take 2 d values per tree entry, the same length finish_call() allocates.
  fit.tree_boxes = real_field(prepared, "tree_boxes", 2 * d * cover_tree_size(n));
  return fit;
}

namespace {

// Finalizer of the external pointer, which owns its SearchGrid. Deleting a null address does
// nothing, so a pointer that was never filled is fine, and clearing the address keeps a second
// call from deleting the grid again.
void delete_search_grid(SEXP search) {
  delete static_cast<SearchGrid*>(R_ExternalPtrAddr(search));
  R_ClearExternalPtr(search);
}

}  // namespace

// Makes an empty pointer for fill_search_grid() to fill later. The 'order' vector sits in its
// protected slot, which keeps the vector alive and marks the fit the grid belongs to;
// clean_search_grid() compares it. The pointer is returned still protected, so the caller owes one
// UNPROTECT.
SEXP new_search_grid(SEXP order) {
  SEXP search = PROTECT(R_MakeExternalPtr(nullptr, R_NilValue, order));
  // TRUE asks R to run the finalizer at the end of the session too.
  R_RegisterCFinalizerEx(search, delete_search_grid, TRUE);
  return search;
}

// Copies the lists into memory outside R's heap, where searches can write without touching the R
// vectors. The pointer must be empty on entry, since its address is replaced without deleting what
// it held.
void fill_search_grid(SEXP search, Index n, Index n_cells, const Int* head, const Int* next) {
  auto grid = std::make_unique<SearchGrid>();
  grid->n = n;
  grid->n_cells = n_cells;
  grid->head.assign(head, head + n_cells);
  grid->links.assign(next, next + n);
  // Ownership passes to the external pointer only after both copies succeeded; if an allocation
  // throws before this, the unique_ptr frees the grid.
  R_SetExternalPtrAddr(search, grid.release());
}

// Returns the kept grid if it can be used for this fit, else null, and null is not an error:
// chunk_grid() then works from the R vectors. The 'order' vectors are compared by identity, not
// content, so a fit whose 'order' was replaced by an equal copy does not match.
SearchGrid* clean_search_grid(SEXP prepared, Index n, Index n_cells) {
  SEXP search = list_field(prepared, "search");
  if (TYPEOF(search) == EXTPTRSXP &&
      R_ExternalPtrProtected(search) == list_field(prepared, "order")) {
    auto* grid = static_cast<SearchGrid*>(R_ExternalPtrAddr(search));
    // The address is null when the pointer was never filled, and also after the fit was saved and
    // loaded, because R does not store external addresses.
    if (grid != nullptr && grid->n == n && grid->n_cells == n_cells && grid->clean) return grid;
  }
  return nullptr;
}

// Gives a chunk the cell lists its searches follow. The kept grid is used without another check of
// the lists; otherwise the lists are checked first, because a damaged link could lead a search out
// of the arrays or round in a circle.
ChunkGrid chunk_grid(SEXP prepared, Index n, Index n_cells) {
  if (SearchGrid* grid = clean_search_grid(prepared, n, n_cells)) {
    return {grid->head.data(), grid->links.data(), grid};
  }
  const Int* head = int_field(prepared, "cell_head", n_cells);
  const Int* next = int_field(prepared, "node_next", n);
  require_intact_cell_lists(n, n_cells, head, next);
  // Searches leave marks in the links, so they get a copy and the R vector stays as it was. The
  // heads are not copied. R frees the copy when the .Call returns.
  Int* links = reinterpret_cast<Int*>(R_alloc(n, sizeof(Int)));
  std::copy(next, next + n, links);
  return {head, links, nullptr};
}

namespace {

// Checks that tree_order holds each of the n internal positions once.
void check_tree_order(SEXP tree_order, Index n) {
  // The length is tested first because the permutation check reads n entries. Positions count from
  // 0 here, unlike the 1-based 'order' of the fit.
  if (TYPEOF(tree_order) != INTSXP || XLENGTH(tree_order) != n) Rf_error("bad index parts");
  auto* seen = reinterpret_cast<unsigned char*>(R_alloc(n, 1));
  if (!is_permutation(n, INTEGER(tree_order), 0, seen)) Rf_error("bad index parts");
}

// The caller's numbers, coordinates and values of the nodes in index
// order: position q takes internal position pos[q].
void gather_index_nodes(Index n, const Layout& layout, const Int* pos, const Int* order,
                        const Real* nodes, const Real* f, Int* index_order, Real* index_nodes,
                        Real* index_f) {
  // With pos = {2, 0, 1}, index_f becomes {f[2], f[0], f[1]}. Entries are read out of sequence, so
  // the target arrays must not be the source arrays.
  for (Index q = 0; q < n; ++q) {
    const Index p = pos[q];
    index_order[q] = order[p];
    index_f[q] = f[p];
    for (Index j = 0; j < layout.n_dim; ++j) {
      index_nodes[layout.coord(q, j, n)] = nodes[layout.coord(p, j, n)];
    }
  }
}

}  // namespace

// Does the part of finish_call() that needs neither radii nor coefficients, so it can run before
// the fits are done. The three elements and their positions are what finish_call() expects as
// 'gathered'.
SEXP index_gather_call(SEXP prepared, SEXP tree_order, const Layout& layout) {
  const Index d = layout.n_dim;
  const PreparedFit fit = read_unfitted(prepared, layout, false);
  const Index n = fit.n;
  check_tree_order(tree_order, n);
  static const char* const names[] = {"order", "nodes", "f"};
  SEXP out = new_named_list(3, names);
  Int* index_order = INTEGER(new_element(out, 0, INTSXP, n));
  Real* xn = REAL(new_element(out, 1, REALSXP, n * d));
  Real* fn = REAL(new_element(out, 2, REALSXP, n));
  gather_index_nodes(n, layout, INTEGER(tree_order), fit.order, fit.nodes, fit.f, index_order, xn,
                     fn);
  // One UNPROTECT is enough: the vectors are elements of the list and are held by it.
  UNPROTECT(1);
  return out;
}

// Turns the fitted nodes into the form predictions read. It checks the input, allocates the
// result, settles the tree order, then moves the node arrays into that order and builds the cell
// lists from the moved arrays. The checks come first because Rf_error() leaves by a long jump.
SEXP finish_call(SEXP prepared, SEXP radius_sq, SEXP coef, const Layout& layout,
                 SEXP tree_order, SEXP tree_boxes, SEXP gathered) {
  const Index d = layout.n_dim;
  const Index nq = layout.n_coef;
  const PreparedFit fit = read_unfitted(prepared, layout, false);
  const Index n = fit.n;
  const Int* order = fit.order;
  const Real* nodes = fit.nodes;
  const Real* f = fit.f;
  if (TYPEOF(radius_sq) != REALSXP || XLENGTH(radius_sq) != n) Rf_error("bad 'radius_sq'");
  if (TYPEOF(coef) != REALSXP || XLENGTH(coef) != n * nq) Rf_error("bad 'coef'");
  // Every caller's position gets exactly one node's results.
  auto* seen = reinterpret_cast<unsigned char*>(R_alloc(n, 1));
  if (!is_permutation(n, order, 1, seen)) {
    Rf_error("the prepared fit's 'order' is damaged (not a permutation of the nodes)");
  }
  // The index sorts the nodes by their coordinates: they must be numbers.
  for (Index i = 0; i < n * d; ++i) {
    if (!std::isfinite(nodes[i])) Rf_error("the prepared fit's 'nodes' are not all finite");
  }
  const Index n_tree = cover_tree_size(n);
  // A tree order built apart (cover_tree.h) must hold each position once;
  // its boxes are given or computed here.
  const bool built = tree_order != R_NilValue;
  // Boxes given without a tree order are neither checked nor used; the tree is then built here
  // together with its boxes.
  const bool boxed = tree_boxes != R_NilValue;
  if (built) {
    if (boxed && (TYPEOF(tree_boxes) != REALSXP || XLENGTH(tree_boxes) != 2 * d * n_tree)) {
      Rf_error("bad index parts");
    }
    check_tree_order(tree_order, n);
  }
  // Node arrays gathered apart come in the shape index_gather_call() gives.
  const bool pre_gathered = gathered != R_NilValue;
  // Types and lengths are checked, not contents: the arrays must have been gathered with this same
  // tree_order, or coordinates and coefficients would belong to different nodes. Hence they are
  // refused when no order is given.
  if (pre_gathered &&
      (!built || TYPEOF(gathered) != VECSXP || XLENGTH(gathered) != 3 ||
       TYPEOF(VECTOR_ELT(gathered, 0)) != INTSXP || XLENGTH(VECTOR_ELT(gathered, 0)) != n ||
       TYPEOF(VECTOR_ELT(gathered, 1)) != REALSXP || XLENGTH(VECTOR_ELT(gathered, 1)) != n * d ||
       TYPEOF(VECTOR_ELT(gathered, 2)) != REALSXP || XLENGTH(VECTOR_ELT(gathered, 2)) != n)) {
    Rf_error("bad index parts");
  }

  static const char* const names[] = {"radius_max", "order",           "rank",
                                      "nodes",      "f",               "index_radius_sq",
                                      "index_coef", "tree_boxes",      "cell_lists"};
  SEXP out = new_named_list(9, names);
  SEXP radius_max = new_element(out, 0, REALSXP, 1);
  SEXP index_order = pre_gathered ? VECTOR_ELT(gathered, 0) : new_element(out, 1, INTSXP, n);
  SEXP rank = new_element(out, 2, INTSXP, n);
  SEXP index_nodes =
      pre_gathered ? VECTOR_ELT(gathered, 1) : new_element(out, 3, REALSXP, n * d);
  SEXP index_f = pre_gathered ? VECTOR_ELT(gathered, 2) : new_element(out, 4, REALSXP, n);
  if (pre_gathered) {
    // The gathered vectors become elements of the result without a copy, which saves memory but
    // means they are shared with 'gathered' and must not be written to below.
    SET_VECTOR_ELT(out, 1, index_order);
    SET_VECTOR_ELT(out, 3, index_nodes);
    SET_VECTOR_ELT(out, 4, index_f);
  }
  SEXP index_rsq = new_element(out, 5, REALSXP, n);
  SEXP index_coef = new_element(out, 6, REALSXP, n * nq);
  SEXP boxes = new_element(out, 7, REALSXP, 2 * d * n_tree);

  run_guarded([&] {
    const Real* rsq = REAL(radius_sq);
    const Real* c = REAL(coef);
    // The largest radius as the fits take it: the largest of the squared
    // radii, which no order of the nodes changes (they are numbers), then
    // its square root.
    Real largest = 0.0;
    for (Index p = 0; p < n; ++p) {
      if (rsq[p] > largest) largest = rsq[p];
    }
    REAL(radius_max)[0] = std::sqrt(largest);

    Real* b = REAL(boxes);
    Int* pos_rank = INTEGER(rank);
    if (built) {
      // Despite its name, 'rank' maps an index position to an internal one: pos_rank[0] = 2 says
      // that the first node of the index is internal node 2. The loops below read it, so it must
      // be complete before they start.
      for (Index q = 0; q < n; ++q) pos_rank[q] = INTEGER(tree_order)[q];
      if (boxed) {
        for (Index i = 0; i < 2 * d * n_tree; ++i) b[i] = REAL(tree_boxes)[i];
      } else {
        for (Index i = 0; i < 2 * d * n_tree; ++i) b[i] = 0.0;
        build_cover_tree_boxes(n, d, nodes, layout.coord_stride(n), layout.node_stride(), rsq,
                               pos_rank, b);
      }
    } else {
      for (Index i = 0; i < 2 * d * n_tree; ++i) b[i] = 0.0;
      build_cover_tree(n, d, nodes, layout.coord_stride(n), layout.node_stride(), rsq, pos_rank,
                       b);
    }
    // The node arrays in index order.
    if (!pre_gathered) {
      gather_index_nodes(n, layout, pos_rank, order, nodes, f, INTEGER(index_order),
                         REAL(index_nodes), REAL(index_f));
    }
    Real* cn = REAL(index_coef);
    for (Index q = 0; q < n; ++q) {
      // Radii and coefficients follow the same map as the coordinates. With pos_rank[0] = 2,
      // index_rsq[0] is rsq[2] and the coefficients of node 2 go to position 0.
      const Index p = pos_rank[q];
      REAL(index_rsq)[q] = rsq[p];
      for (Index e = 0; e < nq; ++e) {
        cn[layout.coefficient(q, e, n)] = c[layout.coefficient(p, e, n)];
      }
    }
  });
  // The cell lists over the box of the fit's cell grid, kept with the fit
  // for every prediction; none for a part of the nodes without that grid
  // (a tile of a tiled prediction).
  if (fit.grid_min != nullptr && d <= kStoredListsMaxDim) {
    // The box runs from the grid's corner over its n_cell cells: a corner at 0 with 4 cells of 0.5
    // ends at 2. The lists are made from the index arrays, so this has to follow the block that
    // fills them.
    Real lo[kMaxPreparedDim], hi[kMaxPreparedDim];
    for (Index j = 0; j < d; ++j) {
      lo[j] = fit.grid_min[j];
      hi[j] = fit.grid_min[j] + fit.cell_size[j] * static_cast<Real>(fit.n_cell);
    }
    SET_VECTOR_ELT(out, 8,
                   cell_lists_call(n, d, REAL(index_nodes), layout.coord_stride(n),
                                   layout.node_stride(), REAL(index_rsq), INTEGER(rank), lo, hi));
  }
  UNPROTECT(1);
  return out;
}

// Plans the grid, allocates R vectors of the planned sizes, then fills them. The allocations stay
// outside the guarded blocks. NULL means that no lists are kept, because of the dimension, an
// empty plan or a fill that did not succeed; index_call() then builds a grid for the points
// instead.
SEXP cell_lists_call(Index n, Index d, const Real* coords, Index coord_stride, Index node_stride,
                     const Real* rsq, const Int* rank, const Real* lo, const Real* hi) {
  if (d > kStoredListsMaxDim) return R_NilValue;
  BallGrid grid;
  Index entries = 0;
  run_guarded([&] {
    entries = plan_ball_grid_box(n, d, coords, coord_stride, node_stride, rsq, lo, hi,
                                 stored_entries_per_node(d), grid);
  });
  if (entries <= 0) return R_NilValue;
  static const char* const names[] = {"n_nodes", "count", "lo",     "scale",
                                      "start",   "nodes", "crowded"};
  SEXP out = new_named_list(7, names);
  const Index cells = grid.n_cells();
  // One more start than cells, so that the last one holds the total: cells with 2, 0 and 4 entries
  // give 0, 2, 2, 6.
  Int* start = INTEGER(new_element(out, 4, INTSXP, cells + 1));
  Int* listed = INTEGER(new_element(out, 5, INTSXP, entries));
  unsigned char* crowded = RAW(new_element(out, 6, RAWSXP, cells));
  Int* by_rank = reinterpret_cast<Int*>(R_alloc(n, sizeof(Int)));
  Int* spans = reinterpret_cast<Int*>(R_alloc(2 * d * n, sizeof(Int)));
  bool filled = false;
  run_guarded([&] {
    filled = fill_ball_grid(n, coords, coord_stride, node_stride, rsq, rank, grid, start, listed,
                            crowded, by_rank, spans);
  });
  if (!filled) {
    UNPROTECT(1);
    return R_NilValue;
  }
  // The plan counted the entries of crowded cells too: the lists are kept
  // at their filled length, with nothing unwritten in the object.
  const Index used = start[cells];
  if (used < entries) {
    // The new vector needs no protection, as nothing is allocated before it enters the list. The
    // old vector stays reachable through the list until then, so the copy reads live memory.
    SEXP exact = Rf_allocVector(INTSXP, used);
    std::copy(listed, listed + used, INTEGER(exact));
    SET_VECTOR_ELT(out, 5, exact);
  }
  INTEGER(new_element(out, 0, INTSXP, 1))[0] = static_cast<int>(n);
  SEXP count = new_element(out, 1, INTSXP, d);
  SEXP lo_out = new_element(out, 2, REALSXP, d);
  SEXP scale = new_element(out, 3, REALSXP, d);
  for (Index j = 0; j < d; ++j) {
    INTEGER(count)[j] = static_cast<int>(grid.count[j]);
    REAL(lo_out)[j] = grid.lo[j];
    REAL(scale)[j] = grid.scale[j];
  }
  UNPROTECT(1);
  return out;
}

}  // namespace tavik::shared

namespace tavik::shared {

// Prepares a prediction: the order in which to visit the points, plus a ball grid if the fit keeps
// none. NULL is a regular answer, given when an index would not pay for this many points or the
// grid could not be built.
SEXP index_call(SEXP prepared, SEXP points, const Layout& layout) {
  const Index d = layout.n_dim;
  const PreparedFit fit = read_fitted(prepared, layout, false);
  const Index n = fit.n;
  if (TYPEOF(points) != REALSXP || XLENGTH(points) % d != 0) {
    Rf_error("'points' must be a double matrix with %d columns", static_cast<int>(d));
  }
  const Index n_eval = XLENGTH(points) / d;
  SEXP lists = list_field(prepared, "cell_lists");
  const bool stored = lists != R_NilValue;
  if (!prediction_index_pays(n, n_eval, stored)) return R_NilValue;
  static const char* const names[] = {"n_nodes", "count", "lo",      "scale",
                                      "start",   "nodes", "crowded", "order"};
  static const char* const stored_names[] = {"n_nodes", "order"};
  // A fit that keeps its cell lists needs only the order of the points.
  SEXP out = stored ? new_named_list(2, stored_names) : new_named_list(8, names);
  BallGrid grid;
  if (stored) read_index(lists, n, d, grid);
  // With stored lists the builder is not called. Otherwise it calls back once it knows the sizes,
  // so the grid is written straight into vectors of the result.
  const bool made = stored || build_point_grid(
      fit, points, layout, grid,
      [&](Index cells, Index entries, Int*& start, Int*& listed, unsigned char*& crowded) {
        start = INTEGER(new_element(out, 4, INTSXP, cells + 1));
        listed = INTEGER(new_element(out, 5, INTSXP, entries));
        crowded = RAW(new_element(out, 6, RAWSXP, cells));
      });
  if (!made) {
    UNPROTECT(1);
    return R_NilValue;
  }
  INTEGER(new_element(out, 0, INTSXP, 1))[0] = static_cast<int>(n);
  if (!stored) {
    SEXP count = new_element(out, 1, INTSXP, d);
    SEXP lo = new_element(out, 2, REALSXP, d);
    SEXP scale = new_element(out, 3, REALSXP, d);
    for (Index j = 0; j < d; ++j) {
      INTEGER(count)[j] = static_cast<int>(grid.count[j]);
      REAL(lo)[j] = grid.lo[j];
      REAL(scale)[j] = grid.scale[j];
    }
  }
  // The points in the order of the grid's cells (1-based), so that chunks
  // taken in this order each cover a compact region and the points of a
  // cell come one after another.
  const Real* grid_min = fit.grid_min;
  const Real* cell_size = fit.cell_size;
  const Index n_cell = fit.n_cell;
  // The order is the second element of the short list and the eighth of the full one.
  Int* order = INTEGER(new_element(out, stored ? 1 : 7, INTSXP, n_eval));
  Int* scratch = reinterpret_cast<Int*>(R_alloc(order_points_scratch(&grid, n_eval), sizeof(Int)));
  run_guarded([&] {
    order_points(d, grid_min, cell_size, n_cell, &grid, n_eval, REAL(points), order, scratch);
    // order_points() counts from 0 and R from 1: 3, 0, 2 becomes 4, 1, 3.
    for (Index i = 0; i < n_eval; ++i) ++order[i];
  });
  UNPROTECT(1);
  return out;
}

// Points the grid at the arrays of the R list without copying them, so the list must outlive the
// grid. The shape is checked before the arrays, because their expected lengths follow from the
// cell count.
void read_index(SEXP index, Index n, Index d, BallGrid& grid) {
  if (TYPEOF(index) != VECSXP || d > kMaxBallGridDim) Rf_error("'index' is not an evaluation index");
  const Int* n_nodes = int_field(index, "n_nodes", 1);
  if (n_nodes[0] != n) Rf_error("'index' belongs to another fit");
  const Int* count = int_field(index, "count", d);
  const Real* lo = real_field(index, "lo", d);
  const Real* scale = real_field(index, "scale", d);
  Index cells = 1;
  for (Index j = 0; j < d; ++j) {
    // Written as !(scale >= 0), the test also refuses NaN; a scale of 0 is allowed.
    if (count[j] < 1 || !std::isfinite(lo[j]) || !(scale[j] >= 0.0) || !std::isfinite(scale[j])) {
      Rf_error("'index' is damaged");
    }
    cells *= count[j];
    // The limit is one below 2^31 - 1 so that cells + 1, the length of 'start', still fits an int.
    if (cells > 2147483646) Rf_error("'index' is damaged");
  }
  grid.n_dim = d;
  for (Index j = 0; j < d; ++j) {
    grid.count[j] = count[j];
    grid.lo[j] = lo[j];
    grid.scale[j] = scale[j];
  }
  grid.start = int_field(index, "start", cells + 1);
  grid.n_entries = field_length(index, "nodes");
  grid.nodes = int_field(index, "nodes", grid.n_entries);
  SEXP crowded = list_field(index, "crowded");
  if (TYPEOF(crowded) != RAWSXP || XLENGTH(crowded) != cells) Rf_error("'index' is damaged");
  grid.crowded = RAW(crowded);
}

}  // namespace tavik::shared
