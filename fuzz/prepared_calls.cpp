// Fuzz harness: the private .Call bodies of the prepared fit (prepare,
// fit_nodes, finish, evaluate) of the three families, from bytes to a
// prepared list, a fit in chunks and an evaluation, in an embedded R.
//
// On finite nodes and data the prepared fit agrees with the fit routine
// (qshep2_, qshep3_, qshepm_) on the caller's nodes: the same grid, every
// chunk succeeds exactly when the routine does, and then the finished
// arrays are the routine's bits and every value (and gradient) is the
// single-point evaluator's bits, and the guarded evaluation's values are the
// same but where it grows an answer for an uncovered point. A failed
// preparation hands back zeros.
// The evaluations take the grid over the points made for all chunks, or
// make their own. Now and then one entry of a list (or of that grid) is
// damaged before a call: the call then
// either raises an R error or returns, and nothing is read or written
// outside an array. The fit and the evaluation of fields take the same
// lists, the data as the one field: the fit succeeds exactly when the
// chunks do, with their bits.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/r_session.h"
#include "mdim/registration.h"
#include "planar/registration.h"
#include "rapi/fields_routines.h"
#include "rapi/mdim_prepared.h"
#include "rapi/planar_prepared.h"
#include "rapi/trivariate_prepared.h"
#include "trivariate/registration.h"

using tavik_fuzz::same_bits;

namespace {

enum Family { kPlanar = 0, kTrivariate = 1, kMdim = 2 };

// The routine's fit of the caller's nodes.
struct Reference {
  int status = -7;
  double radius_max = 0;
  std::vector<int> head, next;
  std::vector<double> rsq, coef, gmin, size, xm;  // xm: nodes d x n (m-dimensional)
};

Reference reference_fit(int family, int d, int n, const std::vector<double>& x,
                        const std::vector<double>& f, int n_fit, int n_weight, int n_cell) {
  Reference r;
  const int nq = d * (d + 3) / 2;
  std::int64_t heads = 1;
  for (int j = 0; j < d; ++j) heads *= n_cell;
  r.head.assign(heads, 0);
  r.next.assign(n, 0);
  r.rsq.assign(n, 0.0);
  r.coef.assign(static_cast<std::size_t>(n) * nq, 0.0);
  r.gmin.assign(d, 0.0);
  r.size.assign(d, 0.0);
  if (family == kPlanar) {
    qshep2_(&n, x.data(), x.data() + n, f.data(), &n_fit, &n_weight, &n_cell, r.head.data(),
            r.next.data(), &r.gmin[0], &r.gmin[1], &r.size[0], &r.size[1], &r.radius_max,
            r.rsq.data(), r.coef.data(), &r.status);
  } else if (family == kTrivariate) {
    qshep3_(&n, x.data(), x.data() + n, x.data() + 2 * n, f.data(), &n_fit, &n_weight, &n_cell,
            r.head.data(), r.next.data(), r.gmin.data(), r.size.data(), &r.radius_max,
            r.rsq.data(), r.coef.data(), &r.status);
  } else {
    r.xm.assign(static_cast<std::size_t>(n) * d, 0.0);
    for (int k = 0; k < n; ++k) {
      for (int j = 0; j < d; ++j) r.xm[k * d + j] = x[k + j * n];
    }
    int row_len = nq + 1;
    std::vector<double> work(row_len * row_len), search(5 * d);
    qshepm_(&d, &n, r.xm.data(), f.data(), &n_fit, &n_weight, &n_cell, &r.radius_max, &r.status,
            &row_len, r.coef.data(), r.size.data(), r.gmin.data(), r.rsq.data(), r.head.data(),
            r.next.data(), work.data(), search.data());
  }
  return r;
}

// The routine's value (and gradient) at point p: out[0..d].
void reference_eval(int family, int d, int n, const std::vector<double>& x,
                    const std::vector<double>& f, int n_cell, const Reference& r, const double* p,
                    bool gradient, double* out) {
  if (family == kPlanar) {
    if (!gradient) {
      out[0] = qs2val_(&p[0], &p[1], &n, x.data(), x.data() + n, f.data(), &n_cell, r.head.data(),
                       r.next.data(), &r.gmin[0], &r.gmin[1], &r.size[0], &r.size[1],
                       &r.radius_max, r.rsq.data(), r.coef.data());
      return;
    }
    int st = 0;
    qs2grd_(&p[0], &p[1], &n, x.data(), x.data() + n, f.data(), &n_cell, r.head.data(),
            r.next.data(), &r.gmin[0], &r.gmin[1], &r.size[0], &r.size[1], &r.radius_max,
            r.rsq.data(), r.coef.data(), &out[0], &out[1], &out[2], &st);
  } else if (family == kTrivariate) {
    if (!gradient) {
      out[0] = qs3val_(&p[0], &p[1], &p[2], &n, x.data(), x.data() + n, x.data() + 2 * n,
                       f.data(), &n_cell, r.head.data(), r.next.data(), r.gmin.data(),
                       r.size.data(), &r.radius_max, r.rsq.data(), r.coef.data());
      return;
    }
    int st = 0;
    qs3grd_(&p[0], &p[1], &p[2], &n, x.data(), x.data() + n, x.data() + 2 * n, f.data(), &n_cell,
            r.head.data(), r.next.data(), r.gmin.data(), r.size.data(), &r.radius_max,
            r.rsq.data(), r.coef.data(), &out[0], &out[1], &out[2], &out[3], &st);
  } else {
    int row_len = d * (d + 3) / 2 + 1;
    std::vector<double> work(3 * d);
    out[0] = qsmval_(&d, &n, p, r.xm.data(), f.data(), &n_cell, &r.radius_max, &row_len,
                     r.coef.data(), r.size.data(), r.gmin.data(), r.rsq.data(), r.head.data(),
                     r.next.data(), nullptr, work.data());
  }
}

SEXP int_scalar(int v) { return Rf_ScalarInteger(v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::start_r();
  tavik_fuzz::Input in(data, size);
  const int family = in.byte() % 3;
  const int d = family == kPlanar ? 2 : family == kTrivariate ? 3 : 2 + in.byte() % 3;
  const int n = 2 + static_cast<int>(static_cast<std::uint32_t>(in.count(0, 118)) % 119);
  const int n_cell = 1 + in.byte() % 5;
  const int nq = d * (d + 3) / 2;
  const int least = family == kPlanar ? 5 : family == kTrivariate ? 9 : nq;
  const int n_fit = in.count(least - 1, least + 10);
  const int n_weight = in.count(0, least + 15);
  const double scale = in.scale();
  std::vector<double> x(static_cast<std::size_t>(n) * d), f(n);
  for (auto& v : x) v = in.value(scale);
  for (auto& v : f) v = in.real(1.0);
  bool finite = true;
  for (double v : x) finite &= std::isfinite(v);
  for (double v : f) finite &= std::isfinite(v);

  int n_eval = in.byte() % 24;
  if (in.byte() % 32 == 0) n_eval = 4100;  // the grid over the points
  const bool gradient = family != kMdim && in.flag();
  std::vector<double> pts(static_cast<std::size_t>(n_eval) * d);
  for (int i = 0; i < n_eval; ++i) {
    const int kind = i < 24 ? in.byte() % 3 : i % 3;
    const int k = (i < 24 ? in.byte() : i) % n;
    for (int j = 0; j < d; ++j) {
      const double c = x[k + j * n];
      pts[i + j * n_eval] = kind == 0 ? c
                            : kind == 1 ? c + (i < 24 ? in.real(1e-2 * scale) : 1e-3 * (i % 7))
                                        : (i < 24 ? in.real(scale) : 0.01 * (i % 97));
    }
  }
  const int chunk = 1 + in.byte() % n;
  // Damage: which list (1 prepared, 2 fitted), which field, where, what.
  const int damage = in.byte() % 16 == 0 ? 1 + in.byte() % 2 : 0;
  const int damage_field = in.byte();
  const int damage_at = in.byte();
  const int damage_int = in.count(-2, n + 2);
  const double damage_real = in.real(scale);
  const bool grow = in.flag();  // the guarded evaluation's fill of uncovered points
  // The grid over the points made once for all chunks (many points only),
  // now and then damaged in one entry.
  const bool shared_index = in.flag();
  const bool damage_index = in.byte() % 8 == 0;
  const int index_field = in.byte();
  const int index_at = in.byte();
  const int index_int = in.count(-2, 5000);
  // The fit chunks search the grid the preparation keeps (else the
  // checked lists of the prepared list).
  const bool kept_grid = in.byte() % 2 == 0;

  // Inputs as the R layer passes them: no damage, numbers for the nodes
  // and data, counts that are not NA (INT_MIN, an R error).
  const bool plain = !damage && !(shared_index && damage_index) && finite &&
                     n_fit != INT32_MIN && n_weight != INT32_MIN;

  const Reference ref = reference_fit(family, d, n, x, f, n_fit, n_weight, n_cell);
  const int width = gradient ? d + 1 : 1;
  std::vector<double> expected(static_cast<std::size_t>(n_eval) * width);
  if (ref.status == 0) {
    double out[8];
    for (int i = 0; i < n_eval; ++i) {
      double p[8];
      for (int j = 0; j < d; ++j) p[j] = pts[i + j * n_eval];
      reference_eval(family, d, n, x, f, n_cell, ref, p, gradient, out);
      for (int c = 0; c < width; ++c) expected[i + static_cast<std::size_t>(c) * n_eval] = out[c];
    }
  }

  bool compared = false;
  auto body = [&] {
    int protected_count = 0;
    auto keep = [&](SEXP s) {
      PROTECT(s);
      ++protected_count;
      return s;
    };
    SEXP X = keep(Rf_allocMatrix(REALSXP, n, d));
    std::memcpy(REAL(X), x.data(), x.size() * sizeof(double));
    SEXP F = keep(Rf_allocVector(REALSXP, n));
    std::memcpy(REAL(F), f.data(), f.size() * sizeof(double));
    SEXP NC = keep(int_scalar(n_cell));
    SEXP D = keep(int_scalar(d));
    SEXP pre = keep(family == kPlanar       ? tavik_planar_prepare(X, F, NC)
                    : family == kTrivariate ? tavik_trivariate_prepare(X, F, NC)
                                            : tavik_mdim_prepare(X, F, NC, D));
    using tavik_fuzz::element;
    const int pre_status = INTEGER(element(pre, "status"))[0];
    if (pre_status != 0) {
      for (const char* name : {"order", "nodes", "f", "cell_head", "node_next"}) {
        SEXP v = element(pre, name);
        for (R_xlen_t i = 0; i < Rf_xlength(v); ++i) {
          FUZZ_CHECK(TYPEOF(v) == REALSXP ? REAL(v)[i] == 0.0 : INTEGER(v)[i] == 0);
        }
      }
      FUZZ_CHECK(ref.status != 0);
      UNPROTECT(protected_count);
      return;
    }
    if (ref.status == 0) {
      SEXP ch = element(pre, "caller_cell_head"), cn = element(pre, "caller_node_next");
      for (R_xlen_t i = 0; i < Rf_xlength(ch); ++i) FUZZ_CHECK(INTEGER(ch)[i] == ref.head[i]);
      for (int k = 0; k < n; ++k) FUZZ_CHECK(INTEGER(cn)[k] == ref.next[k]);
    }
    // With the grid the preparation keeps for the chunks (which a damaged
    // list entry does not reach), or without it (the checked lists).
    static const char* const fit_names[] = {"n_dim",     "n_cell",    "order",     "nodes", "f",
                                            "cell_head", "node_next", "grid_min", "cell_size",
                                            "search"};
    const SEXP fit_values[] = {D, NC, element(pre, "order"), element(pre, "nodes"),
                               element(pre, "f"), element(pre, "cell_head"),
                               element(pre, "node_next"), element(pre, "grid_min"),
                               element(pre, "cell_size"), element(pre, "search")};
    SEXP P = keep(tavik_fuzz::named_list(kept_grid ? 10 : 9, fit_names, fit_values));
    if (damage == 1) {
      SEXP v = VECTOR_ELT(P, 2 + damage_field % 7);
      const R_xlen_t at = damage_at % Rf_xlength(v);
      if (TYPEOF(v) == INTSXP) INTEGER(v)[at] = damage_int; else REAL(v)[at] = damage_real;
    }

    // The fit in chunks, into the internal arrays in the family's layout.
    SEXP RSQ = keep(Rf_allocVector(REALSXP, n));
    SEXP COEF = keep(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n) * nq));
    SEXP NF = keep(int_scalar(n_fit)), NW = keep(int_scalar(n_weight));
    bool all_fitted = true;
    for (int first = 1; first <= n && all_fitted; first += chunk) {
      const int last = first + chunk - 1 < n ? first + chunk - 1 : n;
      SEXP A = PROTECT(int_scalar(first)), B = PROTECT(int_scalar(last));
      SEXP part = family == kPlanar       ? tavik_planar_fit_nodes(P, NF, NW, A, B)
                  : family == kTrivariate ? tavik_trivariate_fit_nodes(P, NF, NW, A, B)
                                          : tavik_mdim_fit_nodes(P, NF, NW, A, B);
      PROTECT(part);
      const int st = INTEGER(element(part, "status"))[0];
      if (st != 0) {
        all_fitted = false;
      } else {
        const double* r = REAL(element(part, "radius_sq"));
        const double* c = REAL(element(part, "coef"));
        for (int k = first; k <= last; ++k) {
          REAL(RSQ)[k - 1] = r[k - first];
          for (int e = 0; e < nq; ++e) {
            const std::size_t to = family == kMdim ? (k - 1) + static_cast<std::size_t>(e) * n
                                                   : static_cast<std::size_t>(k - 1) * nq + e;
            REAL(COEF)[to] = c[static_cast<std::size_t>(k - first) * nq + e];
          }
        }
      }
      UNPROTECT(3);
    }
    if (plain) FUZZ_CHECK(all_fitted == (ref.status == 0));
    // The data as one field, fitted in one call (with the trace now and then).
    SEXP VALUES = keep(Rf_allocMatrix(REALSXP, 1, n));
    std::memcpy(REAL(VALUES), REAL(element(P, "f")), static_cast<std::size_t>(n) * sizeof(double));
    {
      SEXP A = PROTECT(int_scalar(1)), B = PROTECT(int_scalar(n));
      SEXP KT = PROTECT(Rf_ScalarLogical(damage_at % 2 ? TRUE : FALSE));
      SEXP fields =
          family == kPlanar       ? tavik_planar_fit_fields(P, VALUES, NF, NW, A, B, KT)
          : family == kTrivariate ? tavik_trivariate_fit_fields(P, VALUES, NF, NW, A, B, KT)
                                  : tavik_mdim_fit_fields(P, VALUES, NF, NW, A, B, KT);
      PROTECT(fields);
      const int st = INTEGER(element(fields, "status"))[0];
      if (plain) FUZZ_CHECK((st == 0) == all_fitted);
      if (plain && st == 0) {
        const double* r = REAL(element(fields, "radius_sq"));
        for (int k = 0; k < n; ++k) FUZZ_CHECK(same_bits(r[k], REAL(RSQ)[k]));
      }
      UNPROTECT(4);
    }
    if (!all_fitted) {
      UNPROTECT(protected_count);
      return;
    }

    SEXP done = keep(family == kPlanar       ? tavik_planar_finish(P, RSQ, COEF)
                     : family == kTrivariate ? tavik_trivariate_finish(P, RSQ, COEF)
                                             : tavik_mdim_finish(P, RSQ, COEF));
    const bool exact = plain && ref.status == 0;
    if (exact) {
      FUZZ_CHECK(same_bits(REAL(element(done, "radius_max"))[0], ref.radius_max));
      // The fitted arrays in the index's order: position q holds the
      // caller's node order[q].
      const int* index_order = INTEGER(element(done, "order"));
      const double* r = REAL(element(done, "index_radius_sq"));
      const double* c = REAL(element(done, "index_coef"));
      for (int q = 0; q < n; ++q) {
        const int k = index_order[q] - 1;
        FUZZ_CHECK(same_bits(r[q], ref.rsq[k]));
        for (int e = 0; e < nq; ++e) {
          const double want = family == kMdim ? ref.coef[k + static_cast<std::size_t>(e) * n]
                                              : ref.coef[static_cast<std::size_t>(k) * nq + e];
          const double got = family == kMdim ? c[q + static_cast<std::size_t>(e) * n]
                                             : c[static_cast<std::size_t>(q) * nq + e];
          FUZZ_CHECK(same_bits(got, want));
        }
      }
    }
    static const char* const eval_names[] = {"n_dim", "n_cell", "order", "rank",
                                             "nodes", "f", "radius_sq", "coef",
                                             "grid_min", "cell_size", "radius_max", "tree_boxes"};
    const SEXP eval_values[] = {D, NC, element(done, "order"), element(done, "rank"),
                                element(done, "nodes"), element(done, "f"),
                                element(done, "index_radius_sq"), element(done, "index_coef"),
                                element(pre, "grid_min"), element(pre, "cell_size"),
                                element(done, "radius_max"), element(done, "tree_boxes")};
    SEXP E = keep(tavik_fuzz::named_list(12, eval_names, eval_values));
    if (damage == 2) {
      SEXP v = VECTOR_ELT(E, 2 + damage_field % 10);
      const R_xlen_t at = damage_at % Rf_xlength(v);
      if (TYPEOF(v) == INTSXP) INTEGER(v)[at] = damage_int; else REAL(v)[at] = damage_real;
    }
    SEXP PTS = keep(Rf_allocMatrix(REALSXP, n_eval, d));
    if (n_eval > 0) std::memcpy(REAL(PTS), pts.data(), pts.size() * sizeof(double));
    SEXP GR = keep(Rf_ScalarLogical(gradient ? TRUE : FALSE));
    SEXP INDEX = R_NilValue;
    if (shared_index) {
      INDEX = keep(family == kPlanar       ? tavik_planar_index(E, PTS)
                   : family == kTrivariate ? tavik_trivariate_index(E, PTS)
                                           : tavik_mdim_index(E, PTS));
      if (damage_index && INDEX != R_NilValue) {
        SEXP v = VECTOR_ELT(INDEX, index_field % 8);
        if (Rf_xlength(v) > 0) {
          const R_xlen_t at = index_at % Rf_xlength(v);
          if (TYPEOF(v) == INTSXP) INTEGER(v)[at] = index_int;
          else if (TYPEOF(v) == REALSXP) REAL(v)[at] = damage_real;
          else if (TYPEOF(v) == RAWSXP) RAW(v)[at] = static_cast<Rbyte>(index_int);
        }
      }
    }
    SEXP out = keep(family == kPlanar       ? tavik_planar_evaluate(E, PTS, GR, INDEX)
                    : family == kTrivariate ? tavik_trivariate_evaluate(E, PTS, GR, INDEX)
                                            : tavik_mdim_evaluate(E, PTS, GR, INDEX));
    if (exact) {
      const double* v = REAL(element(out, "values"));
      // The R layer evaluates only points with finite coordinates.
      for (int i = 0; i < n_eval; ++i) {
        bool finite_point = true;
        for (int j = 0; j < d; ++j) finite_point &= std::isfinite(pts[i + j * n_eval]);
        for (int c = 0; c < width && finite_point; ++c) {
          const std::size_t at = i + static_cast<std::size_t>(c) * n_eval;
          FUZZ_CHECK(same_bits(v[at], expected[at]));
        }
      }
      compared = true;
    }
    // The evaluation of the data as one field reads the same lists.
    SEXP EVALUES = keep(Rf_allocMatrix(REALSXP, 1, n));
    std::memcpy(REAL(EVALUES), REAL(element(E, "f")), static_cast<std::size_t>(n) * sizeof(double));
    SEXP fields_out =
        keep(family == kPlanar ? tavik_planar_evaluate_fields(E, EVALUES, element(E, "coef"), PTS, GR)
             : family == kTrivariate
                 ? tavik_trivariate_evaluate_fields(E, EVALUES, element(E, "coef"), PTS, GR)
                 : tavik_mdim_evaluate_fields(E, EVALUES, element(E, "coef"), PTS, GR));
    FUZZ_CHECK(Rf_xlength(element(fields_out, "covered")) == n_eval);
    // The guarded evaluation gives the same values, but where it grows an
    // answer for a point no radius covers.
    SEXP GROW = keep(Rf_ScalarLogical(grow ? TRUE : FALSE));
    SEXP guarded =
        keep(family == kPlanar       ? tavik_planar_evaluate_guarded(E, PTS, GR, GROW, INDEX)
             : family == kTrivariate ? tavik_trivariate_evaluate_guarded(E, PTS, GR, GROW, INDEX)
                                     : tavik_mdim_evaluate_guarded(E, PTS, GR, GROW, INDEX));
    if (exact) {
      const double* plain_v = REAL(element(out, "values"));
      const double* guarded_v = REAL(element(guarded, "values"));
      const int* covered = LOGICAL(element(out, "covered"));
      for (int i = 0; i < n_eval; ++i) {
        if (grow && !covered[i]) continue;
        for (int c = 0; c < width; ++c) {
          const std::size_t at = i + static_cast<std::size_t>(c) * n_eval;
          FUZZ_CHECK(same_bits(guarded_v[at], plain_v[at]));
        }
      }
    }
    UNPROTECT(protected_count);
  };
  tavik_fuzz::RError error;
  const bool ok = tavik_fuzz::run_r(body, &error);
  // Only input that the R layer never passes may raise an R error.
  if (!ok && plain) std::fprintf(stderr, "R error: %s\n", error.message);
  if (plain) FUZZ_CHECK(ok);
  (void)compared;
  return 0;
}
