// Strips of points with the nodes that reach them (predict_strips.h).
//
// prepared: the fit's arrays in index order (n_dim, rank, nodes, f,
// radius_sq, coef); points: n_eval x d; strip: the strip (1..n_strips) of
// every point. Returns per strip a list of its points (m x d, in ascending
// row), at (their rows, 1-based) and nodes: NULL when no node's ball
// reaches the strip's extent along the last coordinate, else the arrays of
// the nodes that do (n_dim, order, nodes, f, radius_sq, coef), in ascending
// internal position and the family's layout, as finish_call() takes them.
// A ball reaches along the last coordinate c within its radius, widened far
// above rounding; a node it misses covers none of the strip's points.
#include "rapi/predict_strips.h"

#include <cmath>

#include "boundary/conventions.h"
#include "rapi/r_glue.h"

SEXP tavik_predict_strips(SEXP prepared, SEXP points, SEXP strip_arg, SEXP n_strips_arg,
                          SEXP node_major_arg) {
  namespace shared = tavik::shared;
  using tavik::Index;
  const int d = shared::int_scalar(shared::list_field(prepared, "n_dim"), "n_dim");
  if (d < 1) Rf_error("'n_dim' must be at least 1");
  const Index n = shared::field_length(prepared, "rank");
  if (n < 1) Rf_error("the prepared fit has no nodes");
  const int* rank = shared::int_field(prepared, "rank", n);
  const double* nodes = shared::real_field(prepared, "nodes", n * d);
  const double* f = shared::real_field(prepared, "f", n);
  const double* rsq = shared::real_field(prepared, "radius_sq", n);
  const Index coef_length = shared::field_length(prepared, "coef");
  if (coef_length % n != 0) Rf_error("the prepared fit's 'coef' is damaged");
  const Index nq = coef_length / n;
  const double* coef = shared::real_field(prepared, "coef", coef_length);
  if (TYPEOF(points) != REALSXP || XLENGTH(points) % d != 0) {
    Rf_error("'points' must be a double matrix with %d columns", d);
  }
  const Index n_eval = XLENGTH(points) / d;
  const int n_strips = shared::int_scalar(n_strips_arg, "n_strips");
  if (n_strips < 1) Rf_error("'n_strips' must be at least 1");
  if (TYPEOF(strip_arg) != INTSXP || XLENGTH(strip_arg) != n_eval) {
    Rf_error("'strip' must give the strip of every point");
  }
  if (TYPEOF(node_major_arg) != LGLSXP || XLENGTH(node_major_arg) != 1) {
    Rf_error("'node_major' must be TRUE or FALSE");
  }
  const bool major = LOGICAL(node_major_arg)[0] == TRUE;
  const int* strip = INTEGER(strip_arg);
  const double* pts = REAL(points);
  for (Index i = 0; i < n_eval; ++i) {
    if (strip[i] < 1 || strip[i] > n_strips) Rf_error("'strip' must hold strips 1..n_strips");
  }
  auto coord = [&](Index k, int j) { return major ? nodes[k * d + j] : nodes[k + j * n]; };

  // by_rank: index positions in ascending internal position.
  int* by_rank = reinterpret_cast<int*>(R_alloc(n, sizeof(int)));
  for (Index k = 0; k < n; ++k) by_rank[k] = -1;
  for (Index k = 0; k < n; ++k) {
    if (rank[k] < 0 || rank[k] >= n || by_rank[rank[k]] >= 0) {
      Rf_error("the prepared fit's 'rank' is damaged");
    }
    by_rank[rank[k]] = static_cast<int>(k);
  }
  double* lower = reinterpret_cast<double*>(R_alloc(n, sizeof(double)));
  double* upper = reinterpret_cast<double*>(R_alloc(n, sizeof(double)));
  double* lo = reinterpret_cast<double*>(R_alloc(n_strips, sizeof(double)));
  double* hi = reinterpret_cast<double*>(R_alloc(n_strips, sizeof(double)));
  Index* count_points = reinterpret_cast<Index*>(R_alloc(n_strips, sizeof(Index)));
  Index* count_nodes = reinterpret_cast<Index*>(R_alloc(n_strips, sizeof(Index)));
  shared::run_guarded([&] {
    for (int t = 0; t < n_strips; ++t) {
      lo[t] = HUGE_VAL;
      hi[t] = -HUGE_VAL;
      count_points[t] = count_nodes[t] = 0;
    }
    for (Index i = 0; i < n_eval; ++i) {
      const int t = strip[i] - 1;
      const double v = pts[i + (d - 1) * n_eval];
      ++count_points[t];
      if (v < lo[t]) lo[t] = v;
      if (v > hi[t]) hi[t] = v;
    }
    for (Index k = 0; k < n; ++k) {
      const double c = coord(k, d - 1);
      const double reach =
          (rsq[k] > 0.0 ? std::sqrt(rsq[k]) : 0.0) * (1.0 + 2e-9) + 2e-9 * std::fabs(c) + 1e-290;
      lower[k] = c - reach;
      upper[k] = c + reach;
    }
    for (int t = 0; t < n_strips; ++t) {
      for (Index k = 0; k < n; ++k) count_nodes[t] += upper[k] >= lo[t] && lower[k] <= hi[t];
    }
  });

  static const char* const strip_names[] = {"points", "at", "nodes"};
  static const char* const node_names[] = {"n_dim", "order", "nodes", "f", "radius_sq", "coef"};
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n_strips));
  for (int t = 0; t < n_strips; ++t) {
    SEXP s = shared::new_named_list(3, strip_names);
    SET_VECTOR_ELT(out, t, s);
    UNPROTECT(1);
    const Index m = count_points[t];
    SET_VECTOR_ELT(s, 0, Rf_allocMatrix(REALSXP, static_cast<int>(m), d));
    shared::new_element(s, 1, INTSXP, m);
    const Index c = count_nodes[t];
    if (c == 0) continue;
    SEXP sub = shared::new_named_list(6, node_names);
    SET_VECTOR_ELT(s, 2, sub);
    UNPROTECT(1);
    INTEGER(shared::new_element(sub, 0, INTSXP, 1))[0] = d;
    shared::new_element(sub, 1, INTSXP, c);
    shared::new_element(sub, 2, REALSXP, c * d);
    shared::new_element(sub, 3, REALSXP, c);
    shared::new_element(sub, 4, REALSXP, c);
    shared::new_element(sub, 5, REALSXP, c * nq);
  }
  shared::run_guarded([&] {
    Index* filled = count_points;  // reused as the fill position per strip
    for (int t = 0; t < n_strips; ++t) filled[t] = 0;
    for (Index i = 0; i < n_eval; ++i) {
      const int t = strip[i] - 1;
      SEXP s = VECTOR_ELT(out, t);
      SEXP mat = VECTOR_ELT(s, 0);
      const Index m = XLENGTH(mat) / d;
      const Index r = filled[t]++;
      for (int j = 0; j < d; ++j) REAL(mat)[r + j * m] = pts[i + j * n_eval];
      INTEGER(VECTOR_ELT(s, 1))[r] = static_cast<int>(i + 1);
    }
    for (int t = 0; t < n_strips; ++t) {
      SEXP sub = VECTOR_ELT(VECTOR_ELT(out, t), 2);
      if (sub == R_NilValue) continue;
      const Index c = count_nodes[t];
      int* ord = INTEGER(VECTOR_ELT(sub, 1));
      double* xs = REAL(VECTOR_ELT(sub, 2));
      double* fs = REAL(VECTOR_ELT(sub, 3));
      double* rs = REAL(VECTOR_ELT(sub, 4));
      double* cs = REAL(VECTOR_ELT(sub, 5));
      Index q = 0;
      for (Index p = 0; p < n; ++p) {
        const Index k = by_rank[p];
        if (!(upper[k] >= lo[t] && lower[k] <= hi[t])) continue;
        ord[q] = static_cast<int>(q + 1);
        for (int j = 0; j < d; ++j) {
          xs[major ? q * d + j : q + j * c] = coord(k, j);
        }
        fs[q] = f[k];
        rs[q] = rsq[k];
        for (Index e = 0; e < nq; ++e) {
          cs[major ? q + e * c : e + q * nq] = major ? coef[k + e * n] : coef[e + k * nq];
        }
        ++q;
      }
    }
  });
  UNPROTECT(1);
  return out;
}
