// The node checks called from R on a double matrix of coordinates.
#include "rapi/node_checks_calls.h"

#include "rapi/r_glue.h"
#include "shared/node_checks.h"

namespace {

// Rows and columns of a double matrix; R error otherwise.
void matrix_shape(SEXP x, R_xlen_t* n, R_xlen_t* d) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if (TYPEOF(x) != REALSXP || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2) {
    Rf_error("'x' must be a double matrix");
  }
  *n = INTEGER(dim)[0];
  *d = INTEGER(dim)[1];
}

}  // namespace

SEXP tavik_has_equal_rows(SEXP x) {
  R_xlen_t n = 0, d = 0;
  matrix_shape(x, &n, &d);
  bool found = false;
  tavik::shared::run_guarded([&] { found = tavik::shared::has_equal_rows(n, d, REAL(x)); });
  return Rf_ScalarLogical(found ? TRUE : FALSE);
}

SEXP tavik_rows_sharing_cells(SEXP x, SEXP lo, SEXP step, SEXP shift_arg) {
  R_xlen_t n = 0, d = 0;
  matrix_shape(x, &n, &d);
  if (TYPEOF(lo) != REALSXP || XLENGTH(lo) != d || TYPEOF(step) != REALSXP ||
      XLENGTH(step) != d) {
    Rf_error("'lo' and 'step' must hold one number per column of 'x'");
  }
  const double shift = tavik::shared::real_scalar(shift_arg, "shift");
  for (R_xlen_t j = 0; j < d; ++j) {
    if (!(REAL(step)[j] > 0.0)) Rf_error("'step' must be positive");
  }
  SEXP out = PROTECT(Rf_allocVector(LGLSXP, n));
  tavik::shared::run_guarded([&] {
    tavik::shared::mark_rows_sharing_cells(n, d, REAL(x), REAL(lo), REAL(step), shift,
                                           LOGICAL(out));
  });
  UNPROTECT(1);
  return out;
}
