// Bodies of the private .Call entry points for many value fields on one
// prepared fit (shared/fields.h gives the layouts):
//   fit      (prepared, values F x n in internal order, n_fit, n_weight,
//             first, last, keep_trace) -> status, node, radius_sq, coef
//             (F x nq per node), trace (the nodes' operations on the
//             right-hand sides, empty unless kept) and trace_start (where
//             each node's begins, then the end)
//   replay   (trace, trace_start, values F x n, n_coef, n_dim) -> coef
//   evaluate (prepared, values F x n and coef F x nq x n in internal order,
//             points, gradient) -> values (n_eval x F, or n_eval x (d+1) x F
//             with gradients), covered
// Each family supplies its node fit and its blend of many fields.
#ifndef TAVIK_SHARED_FIELDS_CALLS_H
#define TAVIK_SHARED_FIELDS_CALLS_H

#include "shared/fields.h"
#include "rapi/prepared_calls.h"

namespace tavik::shared {

// Number of fields of a values matrix F x n; R error when it is not one.
inline Index field_count(SEXP values, Index n) {
  if (TYPEOF(values) != REALSXP || n < 1 || XLENGTH(values) % n != 0 || XLENGTH(values) == 0) {
    Rf_error("'values' must be a double matrix with one column per node");
  }
  return XLENGTH(values) / n;
}

// The fit of the nodes first..last of `fit` (read_unfitted() of the list
// `prepared`) for every field of `values`.
// fit_one(k, cell_head, links, values, n_fields, radius_sq, coef, trace)
// fits node k for all fields into coef (F x nq) on links it may mark
// (chunk_grid()) and returns its status. trace_per_node
// bounds the trace of one node (shared::trace_bound()).
template <class FitOne>
SEXP fit_fields_call(SEXP prepared, const PreparedFit& fit, SEXP values, SEXP first_arg,
                     SEXP last_arg, SEXP keep_arg, Index trace_per_node, const Layout& layout,
                     bool usable, FitOne&& fit_one) {
  const Index n = fit.n;
  if (n < 2) Rf_error("the prepared fit has too few nodes");
  const Int* order = fit.order;
  const Index n_cells = total_cells(fit.n_cell, layout.n_dim);
  const Index n_fields = field_count(values, n);
  const Int first = int_scalar(first_arg, "first");
  const Int last = int_scalar(last_arg, "last");
  if (first < 1 || last < first || last > n) Rf_error("'first' and 'last' must span nodes of the fit");
  const Index count = static_cast<Index>(last) - first + 1;
  const Index block = layout.n_coef * n_fields;
  if (TYPEOF(keep_arg) != LGLSXP || XLENGTH(keep_arg) != 1) {
    Rf_error("'keep_trace' must be TRUE or FALSE");
  }
  const bool keep = LOGICAL(keep_arg)[0] == TRUE;
  const double room = keep ? static_cast<double>(count) * static_cast<double>(trace_per_node + 1) : 0.0;
  if (room > 2e8) Rf_error("too many nodes in one chunk for their trace");

  static const char* const names[] = {"status", "node", "radius_sq", "coef", "trace",
                                      "trace_start"};
  SEXP out = new_named_list(6, names);
  SEXP status = new_element(out, 0, INTSXP, 1);
  SEXP node = new_element(out, 1, INTSXP, 1);
  SEXP rsq = new_element(out, 2, REALSXP, count);
  SEXP coef = new_element(out, 3, REALSXP, block * count);
  SEXP trace = new_element(out, 4, REALSXP, static_cast<R_xlen_t>(room));
  SEXP trace_start = new_element(out, 5, REALSXP, keep ? count + 1 : 0);
  FieldTrace record{REAL(trace), static_cast<Index>(room)};
  const Real* vals = REAL(values);

  // The searches follow the lists: they must end, and stay inside the
  // arrays.
  const ChunkGrid grid = chunk_grid(prepared, n, n_cells);

  run_guarded([&] {
    INTEGER(status)[0] = 0;
    INTEGER(node)[0] = 0;
    // The values of this chunk's nodes, as the plain fit checks them.
    for (Index e = (first - 1) * n_fields; e < last * n_fields && usable; ++e) {
      usable = std::isfinite(vals[e]);
    }
    Index done = 0;  // nodes whose results are written
    Index started = 0;  // entries of trace_start written
    if (!usable) {
      INTEGER(status)[0] = 1;
    } else {
      if (grid.kept != nullptr) grid.kept->clean = false;
      bool failed = false;
      for (Int k = first; k <= last; ++k, ++done) {
        if (keep) {
          REAL(trace_start)[k - first] = static_cast<Real>(record.size);
          ++started;
          record.push(k);
        }
        const Int st = fit_one(k, grid.head, grid.links, vals, n_fields, REAL(rsq) + (k - first),
                               REAL(coef) + (k - first) * block, keep ? &record : nullptr);
        if (st != 0) {
          INTEGER(status)[0] = st;
          INTEGER(node)[0] = order[k - 1];
          failed = true;
          break;
        }
      }
      // A failed node may leave its marks.
      if (grid.kept != nullptr) grid.kept->clean = !failed;
    }
    // What a failure left unwritten gets zeros (the starts: the end of the
    // trace so far), never unwritten memory.
    for (Index m = done; m < count; ++m) {
      REAL(rsq)[m] = 0.0;
      for (Index e = 0; e < block; ++e) REAL(coef)[m * block + e] = 0.0;
    }
    if (keep) {
      for (Index m = started; m <= count; ++m) {
        REAL(trace_start)[m] = static_cast<Real>(record.size);
      }
      Real* t = REAL(trace);
      for (Index e = record.size; e < record.capacity; ++e) t[e] = 0.0;
    }
  });
  if (record.overflow) Rf_error("a node's trace is longer than its bound");
  UNPROTECT(1);
  return out;
}

// Coefficients (F x nq x nodes) of the fields `values` (F x n_nodes, the
// nodes' internal order) from the kept trace of the nodes: those the fit
// of these values gives, bit for bit.
inline SEXP replay_fields_call(SEXP trace, SEXP trace_start, SEXP values, SEXP n_coef_arg,
                               SEXP n_nodes_arg) {
  if (TYPEOF(trace) != REALSXP || TYPEOF(trace_start) != REALSXP || XLENGTH(trace_start) < 2) {
    Rf_error("the kept trace is not usable; fit the nodes again");
  }
  const Index n = int_scalar(n_nodes_arg, "n_nodes");
  const Index nq = int_scalar(n_coef_arg, "n_coef");
  if (n < 1 || nq < 1) Rf_error("unusable counts");
  const Index n_fields = field_count(values, n);
  const Index count = XLENGTH(trace_start) - 1;
  const Index block = nq * n_fields;
  SEXP coef = PROTECT(Rf_allocVector(REALSXP, block * count));
  Real* work = reinterpret_cast<Real*>(
      R_alloc((2 * nq + 2) * FieldRows::padded(n_fields), sizeof(Real)));
  bool ok = true;
  run_guarded([&] {
    const Real* t = REAL(trace);
    const Real* start = REAL(trace_start);
    const Real length = static_cast<Real>(XLENGTH(trace));
    for (Index c = 0; c < count && ok; ++c) {
      ok = start[c] >= 0 && start[c] < start[c + 1] && start[c + 1] <= length;
      if (ok) {
        ok = replay_node(t + static_cast<Index>(start[c]), t + static_cast<Index>(start[c + 1]),
                         n, nq, n_fields, REAL(values), work, REAL(coef) + c * block);
      }
    }
  });
  if (!ok) Rf_error("the kept trace is not usable; fit the nodes again");
  UNPROTECT(1);
  return coef;
}

// make(fit, values, coef, n_fields, n_eval, out, scratch) returns the
// family's view of the fitted nodes (read_fitted()) for
// evaluate_field_points(); scratch holds fields_scratch(n_fields) reals.
inline Index fields_scratch(Index n_fields) { return (kMaxPreparedDim + 2) * 2 * n_fields; }

template <class Make>
SEXP evaluate_fields_call(SEXP prepared, SEXP values, SEXP coef, SEXP points, SEXP gradient_arg,
                          const Layout& layout, Make&& make) {
  const Index d = layout.n_dim;
  if (d > kMaxPreparedDim) Rf_error("more than %d coordinates", static_cast<int>(kMaxPreparedDim));
  if (TYPEOF(gradient_arg) != LGLSXP || XLENGTH(gradient_arg) != 1) {
    Rf_error("'gradient' must be TRUE or FALSE");
  }
  const bool gradient = LOGICAL(gradient_arg)[0] == TRUE;
  const PreparedFit fit = read_fitted(prepared, layout, false);
  const Index n = fit.n;
  const Int* rank = fit.rank;
  // The blend reads each node's values and coefficients at its rank.
  auto* seen = reinterpret_cast<unsigned char*>(R_alloc(n, 1));
  if (!is_permutation(n, rank, 0, seen)) {
    Rf_error("the prepared fit's 'rank' is damaged (not a permutation of the nodes)");
  }
  const Real* nodes = fit.nodes;
  const Real* rsq = fit.radius_sq;
  const Real* grid_min = fit.grid_min;
  const Real* cell_size = fit.cell_size;
  const Index n_cell = fit.n_cell;
  const Index n_fields = field_count(values, n);
  if (TYPEOF(coef) != REALSXP || XLENGTH(coef) != n * layout.n_coef * n_fields) {
    Rf_error("'coef' must hold the coefficients of every field and node");
  }
  if (TYPEOF(points) != REALSXP || XLENGTH(points) % d != 0) {
    Rf_error("'points' must be a double matrix with %d columns", static_cast<int>(d));
  }
  const Index n_eval = XLENGTH(points) / d;
  const Index width = gradient ? d + 1 : 1;
  if (static_cast<double>(n_eval) * static_cast<double>(width * n_fields) > 4503599627370496.0) {
    Rf_error("too many results for one call");
  }

  static const char* const names[] = {"values", "covered"};
  SEXP out = new_named_list(2, names);
  SEXP res = new_element(out, 0, REALSXP, n_eval * width * n_fields);
  SEXP covered = new_element(out, 1, LGLSXP, n_eval);
  // The fields' fits keep no cell lists: a grid over many points, else the
  // tree.
  const EvaluationPlan plan = plan_evaluation(n, n_eval, false, false, false);
  Index capacity = first_candidate_room(n);
  Int* candidates = reinterpret_cast<Int*>(R_alloc(capacity, sizeof(Int)));
  auto* keys = reinterpret_cast<std::uint64_t*>(R_alloc(capacity, sizeof(std::uint64_t)));
  Real* scratch = reinterpret_cast<Real*>(R_alloc(fields_scratch(n_fields), sizeof(Real)));
  // The results point by point, transposed into `res` at the end: the
  // blend writes all fields of a point together.
  const Index per_point = width * n_fields;
  Real* by_point = reinterpret_cast<Real*>(R_alloc(n_eval * per_point, sizeof(Real)));
  BallGrid ball_grid;
  bool use_grid = false;
  if (plan.source == CandidateSource::kPointGrid) {
    const Index coord_stride = layout.coord_stride(n);
    const Index node_stride = layout.node_stride();
    Index entries = 0;
    run_guarded([&] {
      entries = plan_ball_grid(n, d, nodes, coord_stride, node_stride, rsq, n_eval, REAL(points),
                               ball_grid);
    });
    if (entries > 0) {
      const Index cells = ball_grid.n_cells();
      Int* start = reinterpret_cast<Int*>(R_alloc(cells + 1, sizeof(Int)));
      Int* listed = reinterpret_cast<Int*>(R_alloc(entries, sizeof(Int)));
      auto* crowded = reinterpret_cast<unsigned char*>(R_alloc(cells, 1));
      Int* by_rank = reinterpret_cast<Int*>(R_alloc(n, sizeof(Int)));
      Int* spans = reinterpret_cast<Int*>(R_alloc(2 * d * n, sizeof(Int)));
      run_guarded([&] {
        use_grid = fill_ball_grid(n, nodes, coord_stride, node_stride, rsq, rank, ball_grid,
                                  start, listed, crowded, by_rank, spans);
      });
    }
  }

  const BallGrid* grid = use_grid ? &ball_grid : nullptr;
  const bool reorder = plan.reorder;
  Int* point_seq = reorder ? reinterpret_cast<Int*>(R_alloc(n_eval, sizeof(Int))) : nullptr;
  Int* order_scratch =
      reorder ? reinterpret_cast<Int*>(R_alloc(order_points_scratch(grid, n_eval), sizeof(Int)))
              : nullptr;

  bool complete = false;
  auto run = [&] {
    const auto fam = make(fit, REAL(values), REAL(coef), n_fields, n_eval, by_point, scratch);
    const CoverTree tree{n, d, fit.tree_boxes};
    if (reorder) {
      order_points(d, grid_min, cell_size, n_cell, grid, n_eval, REAL(points), point_seq,
                   order_scratch);
    }
    complete = evaluate_field_points(fam, tree, grid, n_eval,
                                     REAL(points), point_seq, rank, gradient, LOGICAL(covered),
                                     capacity, keys, candidates);
  };
  run_guarded(run);
  if (!complete) {
    capacity = full_candidate_room(n);
    candidates = reinterpret_cast<Int*>(R_alloc(capacity, sizeof(Int)));
    keys = reinterpret_cast<std::uint64_t*>(R_alloc(capacity, sizeof(std::uint64_t)));
    run_guarded(run);
  }
  run_guarded([&] {
    Real* dest = REAL(res);
    constexpr Index kRows = 64;
    for (Index i0 = 0; i0 < n_eval; i0 += kRows) {
      const Index i1 = i0 + kRows < n_eval ? i0 + kRows : n_eval;
      for (Index c = 0; c < per_point; ++c) {
        for (Index i = i0; i < i1; ++i) dest[i + n_eval * c] = by_point[c + per_point * i];
      }
    }
  });
  UNPROTECT(1);
  return out;
}

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_FIELDS_CALLS_H
