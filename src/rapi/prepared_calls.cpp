// The shared .Call bodies of the prepared interpolant that need no family
// code (see prepared_calls.h).
#include "rapi/prepared_calls.h"

namespace tavik::shared {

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

  static const char* const names[] = {"radius_max", "radius_sq", "coef",
                                      "order",      "rank",      "nodes",
                                      "f",          "index_radius_sq", "index_coef",
                                      "tree_boxes"};
  SEXP out = new_named_list(10, names);
  SEXP radius_max = new_element(out, 0, REALSXP, 1);
  SEXP caller_rsq = new_element(out, 1, REALSXP, n);
  SEXP caller_coef = Rf_allocMatrix(REALSXP, static_cast<int>(n), static_cast<int>(nq));
  SET_VECTOR_ELT(out, 2, caller_coef);
  SEXP index_order = new_element(out, 3, INTSXP, n);
  SEXP rank = new_element(out, 4, INTSXP, n);
  SEXP index_nodes = new_element(out, 5, REALSXP, n * d);
  SEXP index_f = new_element(out, 6, REALSXP, n);
  SEXP index_rsq = new_element(out, 7, REALSXP, n);
  SEXP index_coef = new_element(out, 8, REALSXP, n * nq);
  SEXP boxes = new_element(out, 9, REALSXP, 2 * d * n_tree);

  run_guarded([&] {
    const Real* rsq = REAL(radius_sq);
    const Real* c = REAL(coef);
    Real* crsq = REAL(caller_rsq);
    Real* cc = REAL(caller_coef);
    for (Index p = 0; p < n; ++p) {
      const Index k = order[p] - 1;
      crsq[k] = rsq[p];
      for (Index e = 0; e < nq; ++e) {
        cc[k + e * n] = c[layout.coefficient(p, e, n)];
      }
    }
    // The largest radius as the fits take it, node by node in the caller's order.
    Real largest = 0.0;
    for (Index k = 0; k < n; ++k) {
      if (crsq[k] > largest) largest = crsq[k];
    }
    REAL(radius_max)[0] = std::sqrt(largest);

    Real* b = REAL(boxes);
    for (Index i = 0; i < 2 * d * n_tree; ++i) b[i] = 0.0;
    Int* pos_rank = INTEGER(rank);
    build_cover_tree(n, d, nodes, layout.coord_stride(n), layout.node_stride(), rsq, pos_rank, b);
    // The node arrays in index order.
    Real* xn = REAL(index_nodes);
    Real* cn = REAL(index_coef);
    for (Index q = 0; q < n; ++q) {
      const Index p = pos_rank[q];
      INTEGER(index_order)[q] = order[p];
      REAL(index_f)[q] = f[p];
      REAL(index_rsq)[q] = rsq[p];
      for (Index j = 0; j < d; ++j) xn[layout.coord(q, j, n)] = nodes[layout.coord(p, j, n)];
      for (Index e = 0; e < nq; ++e) {
        cn[layout.coefficient(q, e, n)] = c[layout.coefficient(p, e, n)];
      }
    }
  });
  UNPROTECT(1);
  return out;
}

}  // namespace tavik::shared
