// The shared .Call bodies of the prepared interpolant that need no family
// code (see prepared_calls.h).
#include "shared/prepared_calls.h"

namespace tavik::shared {

// Counts grid cells under an integer limit and turns fitted arrays, held in internal node order,
// into the list returned to R. The limit is tested after each factor, so 1290 cells on 3 axes pass
// (2146689000) and 1291 stop with an error. The finishing step checks its inputs, allocates all
// results, restores the caller's order, then builds the tree whose ranking orders the index
// arrays.
Index total_cells(Index n_cell, Index n_dim) {
  Index total = 1;
  for (Index j = 0; j < n_dim; ++j) {
    total *= n_cell;
    if (total > 2147483647) Rf_error("'n_cell'^%d exceeds 2^31 - 1", static_cast<int>(n_dim));
  }
  return total;
}

SEXP finish_call(SEXP prepared, SEXP radius_sq, SEXP coef, const Layout& layout) {
  const Index d = layout.n_dim;
  const Index nq = layout.n_coef;
  const Index n = field_length(prepared, "order");
  if (n < 1) Rf_error("the prepared fit has no nodes");
  const Int* order = int_field(prepared, "order", n);
  const Real* nodes = real_field(prepared, "nodes", n * d);
  const Real* f = real_field(prepared, "f", n);
  if (TYPEOF(radius_sq) != REALSXP || XLENGTH(radius_sq) != n) Rf_error("bad 'radius_sq'");
  if (TYPEOF(coef) != REALSXP || XLENGTH(coef) != n * nq) Rf_error("bad 'coef'");
  // The entries become array offsets below, so each must lie in 1..n before anything is written
  // through them.
  for (Index p = 0; p < n; ++p) {
    if (order[p] < 1 || order[p] > n) Rf_error("the prepared fit's 'order' is damaged");
  }
  const Index n_tree = cover_tree_size(n);

  static const char* const names[] = {"radius_max", "radius_sq", "coef",
                                      "order",      "rank",      "nodes",
                                      "f",          "index_radius_sq", "index_coef",
                                      "tree_boxes"};
  // Each vector is stored in this list before the next allocation, because R may collect
  // unreachable objects whenever it allocates.
  SEXP out = new_named_list(10, names);
  SEXP radius_max = Rf_allocVector(REALSXP, 1);
  SET_VECTOR_ELT(out, 0, radius_max);
  SEXP caller_rsq = Rf_allocVector(REALSXP, n);
  SET_VECTOR_ELT(out, 1, caller_rsq);
  SEXP caller_coef = Rf_allocMatrix(REALSXP, static_cast<int>(n), static_cast<int>(nq));
  SET_VECTOR_ELT(out, 2, caller_coef);
  SEXP index_order = Rf_allocVector(INTSXP, n);
  SET_VECTOR_ELT(out, 3, index_order);
  SEXP rank = Rf_allocVector(INTSXP, n);
  SET_VECTOR_ELT(out, 4, rank);
  SEXP index_nodes = Rf_allocVector(REALSXP, n * d);
  SET_VECTOR_ELT(out, 5, index_nodes);
  SEXP index_f = Rf_allocVector(REALSXP, n);
  SET_VECTOR_ELT(out, 6, index_f);
  SEXP index_rsq = Rf_allocVector(REALSXP, n);
  SET_VECTOR_ELT(out, 7, index_rsq);
  SEXP index_coef = Rf_allocVector(REALSXP, n * nq);
  SET_VECTOR_ELT(out, 8, index_coef);
  SEXP boxes = Rf_allocVector(REALSXP, 2 * d * n_tree);
  SET_VECTOR_ELT(out, 9, boxes);

  run_guarded([&] {
    const Real* rsq = REAL(radius_sq);
    const Real* c = REAL(coef);
    Real* crsq = REAL(caller_rsq);
    Real* cc = REAL(caller_coef);
    for (Index p = 0; p < n; ++p) {
      // Position p holds the caller's node order[p]: with order = {3, 1, 2}, the values at p = 0
      // go to k = 2. The caller's coefficients become n x nq in either layout.
      const Index k = order[p] - 1;
      crsq[k] = rsq[p];
      for (Index e = 0; e < nq; ++e) {
        cc[k + e * n] = layout.node_major ? c[p + e * n] : c[e + p * nq];
      }
    }
    // The largest radius as the fits take it, node by node in the caller's order.
    Real largest = 0.0;
    // Starting from 0 and using > passes over NaN, so the root below is 0 when no entry is
    // positive.
    for (Index k = 0; k < n; ++k) {
      if (crsq[k] > largest) largest = crsq[k];
    }
    REAL(radius_max)[0] = std::sqrt(largest);

    Real* b = REAL(boxes);
    // R does not initialise numeric vectors, so this gives every box entry a defined value before
    // the build.
    for (Index i = 0; i < 2 * d * n_tree; ++i) b[i] = 0.0;
    Int* pos_rank = INTEGER(rank);
    if (layout.node_major) {
      build_cover_tree(n, d, nodes, 1, d, rsq, pos_rank, b);
    } else {
      build_cover_tree(n, d, nodes, n, 1, rsq, pos_rank, b);
    }
    // The node arrays in index order.
    Real* xn = REAL(index_nodes);
    Real* cn = REAL(index_coef);
    // This needs the ranking filled by the build. With order = {3, 1, 2} and pos_rank = {2, 0, 1},
    // index_order becomes {2, 3, 1}.
    for (Index q = 0; q < n; ++q) {
      const Index p = pos_rank[q];
      INTEGER(index_order)[q] = order[p];
      REAL(index_f)[q] = f[p];
      REAL(index_rsq)[q] = rsq[p];
      for (Index j = 0; j < d; ++j) {
        if (layout.node_major) {
          xn[j + q * d] = nodes[j + p * d];
        } else {
          xn[q + j * n] = nodes[p + j * n];
        }
      }
      for (Index e = 0; e < nq; ++e) {
        // Coefficients run opposite to coordinates: node-major fits keep each node's coordinates
        // together but its coefficients n apart.
        if (layout.node_major) {
          cn[q + e * n] = c[p + e * n];
        } else {
          cn[e + q * nq] = c[e + p * nq];
        }
      }
    }
  });
  UNPROTECT(1);
  return out;
}

}  // namespace tavik::shared
