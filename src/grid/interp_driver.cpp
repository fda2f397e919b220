// Tensor-product interpolation of gridded data through an R function that
// interpolates along one grid line.
//
// F is an n_out x nStar(d) column-major matrix: row i holds, for point i, the
// values on the grid of dimensions 1..d-1 (column-major grid order), already
// interpolated along dimension d. Xout is an n_out x d matrix of points
// (column d is not read). For each point, row i is copied into a scratch
// vector w and reduced from dimension d - 1 down to 1: for each line
// l = 1..nStar(j), interpFun(y, levels_j, x_j) with
// y(k) = w(l + (k - 1) nStar(j)), k = 1..nLev(j), gives w(l). After
// dimension 1, w(1) is the interpolated value.
//
// The values along a line are written into element j of a private copy of
// xLev, a double vector of length nLev(j); the caller's xLev is not touched.
// The callback may raise an R error, which unwinds this frame by a long
// jump: the frame holds only R objects (protected) and plain values. The
// line vector and the point holder are reused from call to call unless R's
// reference count shows that the callback kept one; that one is then
// replaced by a new object before the next call.
#include "boundary/conventions.h"
#include "boundary/export.h"
#include "grid/driver_input.h"
#include "grid/registration.h"

TAVIK_EXPORT SEXP grid_int(SEXP F, SEXP nLev, SEXP nStar, SEXP xLev, SEXP Xout, SEXP interpFun,
                           SEXP rho) {
  using tavik::Index;
  int n_protected = 0;
  const tavik::grid::GridShape shape = tavik::grid::checked_shape(
      F, nLev, nStar, xLev, true, Xout, interpFun, "interpFun", rho, &n_protected);
  const int d = shape.d;
  const int* n_lev = shape.n_lev;
  const int* n_star = shape.n_star;
  const Index n_out = INTEGER(shape.dim)[0];
  const Index n_line = n_star[d - 1];  // values per point, in 64 bits
  if (Rf_xlength(shape.values) < n_out * n_line) {
    Rf_error("'F' must have at least 'nrow(Xout) * nStar[d]' elements");
  }
  for (int j = 1; j < d; ++j) {
    SEXP lev = VECTOR_ELT(xLev, j - 1);
    const int t = TYPEOF(lev);
    if ((t != REALSXP && t != INTSXP && t != LGLSXP) || Rf_xlength(lev) != n_lev[j - 1]) {
      Rf_error("'xLev[[%d]]' must be a numeric vector of length 'nLev[%d]' = %d", j, j,
               n_lev[j - 1]);
    }
  }
  SEXP points = tavik::grid::double_points(Xout, &n_protected);

  SEXP holder = Rf_allocVector(REALSXP, 1);
  PROTECT_INDEX holder_index;
  PROTECT_WITH_INDEX(holder, &holder_index);
  SEXP result = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n_out)));
  SEXP scratch = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n_line)));
  SEXP lines = PROTECT(Rf_duplicate(xLev));
  // A line's values are doubles: integer level vectors get a double twin.
  for (int j = 1; j < d; ++j) {
    if (TYPEOF(VECTOR_ELT(lines, j - 1)) != REALSXP) {
      SET_VECTOR_ELT(lines, j - 1, Rf_allocVector(REALSXP, n_lev[j - 1]));
    }
  }
  SEXP call = PROTECT(Rf_lang4(interpFun, VECTOR_ELT(lines, 0), VECTOR_ELT(lines, 0), holder));
  n_protected += 5;

  const double* f = REAL(shape.values);
  const double* x = REAL(points);
  double* point = REAL(holder);
  double* out = REAL(result);
  double* w = REAL(scratch);
  for (Index i = 0; i < n_out; ++i) {
    for (Index k = 0; k < n_line; ++k) w[k] = f[i + k * n_out];
    for (int j = d - 1; j >= 1; --j) {
      point[0] = x[i + (j - 1) * n_out];
      SETCADDDR(call, holder);
      SETCADDR(call, VECTOR_ELT(xLev, j - 1));
      SEXP line = VECTOR_ELT(lines, j - 1);
      double* y = REAL(line);
      const Index levels = n_lev[j - 1];
      const Index stride = n_star[j - 1];
      for (Index l = 0; l < stride; ++l) {
        for (Index k = 0; k < levels; ++k) y[k] = w[l + k * stride];
        SETCADR(call, line);
        const int line_refs = REFCNT(line);
        const int holder_refs = REFCNT(holder);
        SEXP v = Rf_eval(call, rho);
        if (TYPEOF(v) != REALSXP || Rf_xlength(v) < 1) {
          Rf_error("'interpFun' must return a double vector of at least one element");
        }
        w[l] = REAL(v)[0];
        // What the callback kept keeps its value: the next call gets new
        // objects in place of those it still references.
        if (REFCNT(line) > line_refs) {
          line = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(levels));
          SET_VECTOR_ELT(lines, j - 1, line);
          y = REAL(line);
        }
        if (REFCNT(holder) > holder_refs) {
          const double coordinate = point[0];
          point = tavik::grid::renewed_holder(&holder, holder_index);
          point[0] = coordinate;
          SETCADDDR(call, holder);
        }
      }
    }
    out[i] = w[0];
  }
  tavik::grid::release_arguments(shape);
  UNPROTECT(n_protected);
  return result;
}
