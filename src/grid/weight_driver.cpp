// Tensor-product interpolation of gridded data through an R weight function.
//
// F holds the N = nStar(d + 1) grid values in column-major grid order (the
// first dimension fastest), so the value at level indices (k_1, ..., k_d) is
// F(1 + sum_t (k_t - 1) nStar(t)). Xout is an n_out x d matrix of points.
// For each point the grid is copied into a scratch vector w and reduced from
// the last dimension to the first: interpCB(levels_j, x_j) returns weights
// a(1..nLev(j)) and w(l) = sum_m a(m) w(l + (m - 1) nStar(j)) for
// l = 1..nStar(j). After dimension 1, w(1) is the interpolated value.
//
// The callback may raise an R error, which unwinds this frame by a long
// jump: the frame holds only R objects (protected) and plain values. The
// point holder is reused from call to call unless R's reference count shows
// that the callback kept it; then the next call gets a new one.
#include <cstring>

#include "boundary/conventions.h"
#include "boundary/export.h"
#include "grid/driver_input.h"
#include "grid/registration.h"

TAVIK_EXPORT SEXP grid_int_CB(SEXP F, SEXP nLev, SEXP nStar, SEXP xLev, SEXP Xout, SEXP interpCB,
                              SEXP rho) {
  using tavik::Index;
  int n_protected = 0;
  const tavik::grid::GridShape shape = tavik::grid::checked_shape(
      F, nLev, nStar, xLev, false, Xout, interpCB, "interpCB", rho, &n_protected);
  const int d = shape.d;
  const int* n_lev = shape.n_lev;
  const int* n_star = shape.n_star;
  const Index n_grid = n_star[d];
  if (Rf_xlength(shape.values) < n_grid) Rf_error("'F' must have at least 'nStar[d + 1]' elements");
  if (TYPEOF(xLev) != VECSXP) Rf_error("'xLev' must be a list");
  SEXP points = tavik::grid::double_points(Xout, &n_protected);
  const Index n_out = INTEGER(shape.dim)[0];

  SEXP call = PROTECT(Rf_lang3(interpCB, R_NilValue, R_NilValue));
  SEXP holder = Rf_allocVector(REALSXP, 1);
  PROTECT_INDEX holder_index;
  PROTECT_WITH_INDEX(holder, &holder_index);
  SEXP result = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n_out)));
  SEXP scratch = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n_grid)));
  n_protected += 4;

  const double* f = REAL(shape.values);
  const double* x = REAL(points);
  double* point = REAL(holder);
  double* out = REAL(result);
  double* w = REAL(scratch);
  for (Index i = 0; i < n_out; ++i) {
    std::memcpy(w, f, static_cast<std::size_t>(n_grid) * sizeof(double));
    for (int j = d; j >= 1; --j) {
      point[0] = x[i + (j - 1) * n_out];
      SETCADR(call, VECTOR_ELT(xLev, j - 1));
      SETCADDR(call, holder);
      const int holder_refs = REFCNT(holder);
      SEXP a = Rf_eval(call, rho);
      const int levels = n_lev[j - 1];
      if (TYPEOF(a) != REALSXP || Rf_xlength(a) < levels) {
        Rf_error("'interpCB' must return a double vector of at least 'nLev[%d]' = %d weights", j,
                 levels);
      }
      const double* weight = REAL(a);
      const Index stride = n_star[j - 1];
      for (Index l = 0; l < stride; ++l) {
        double sum = 0.0;
        for (Index m = 0; m < levels; ++m) sum += weight[m] * w[l + m * stride];
        w[l] = sum;
      }
      // A callback that kept its argument gets a fresh holder next time, so
      // what it kept keeps its value.
      if (REFCNT(holder) > holder_refs) point = tavik::grid::renewed_holder(&holder, holder_index);
    }
    out[i] = w[0];
  }
  tavik::grid::release_arguments(shape);
  UNPROTECT(n_protected);
  return result;
}
