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

// A lower end and a positive width per column of x (d columns) in lo and
// width; R error naming them otherwise.
void check_per_column(SEXP lo, SEXP width, R_xlen_t d, const char* lo_name,
                      const char* width_name) {
  if (TYPEOF(lo) != REALSXP || XLENGTH(lo) != d || TYPEOF(width) != REALSXP ||
      XLENGTH(width) != d) {
    Rf_error("'%s' and '%s' must hold one number per column of 'x'", lo_name, width_name);
  }
  for (R_xlen_t j = 0; j < d; ++j) {
    if (!(REAL(width)[j] > 0.0)) Rf_error("'%s' must be positive", width_name);
  }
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
  check_per_column(lo, step, d, "lo", "step");
  const double shift = tavik::shared::real_scalar(shift_arg, "shift");
  SEXP out = PROTECT(Rf_allocVector(LGLSXP, n));
  tavik::shared::run_guarded([&] {
    tavik::shared::mark_rows_sharing_cells(n, d, REAL(x), REAL(lo), REAL(step), shift,
                                           LOGICAL(out));
  });
  UNPROTECT(1);
  return out;
}

SEXP tavik_column_bounds(SEXP x) {
  R_xlen_t n = 0, d = 0;
  matrix_shape(x, &n, &d);
  SEXP lower = PROTECT(Rf_allocVector(REALSXP, d));
  SEXP upper = PROTECT(Rf_allocVector(REALSXP, d));
  bool done = false;
  tavik::shared::run_guarded(
      [&] { done = tavik::shared::column_bounds(n, d, REAL(x), REAL(lower), REAL(upper)); });
  SEXP out = R_NilValue;
  if (done) {
    out = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(out, 0, lower);
    SET_VECTOR_ELT(out, 1, upper);
    UNPROTECT(1);
  }
  UNPROTECT(2);
  return out;
}

SEXP tavik_cell_crowding(SEXP x, SEXP lo, SEXP size, SEXP n_cell_arg) {
  R_xlen_t n = 0, d = 0;
  matrix_shape(x, &n, &d);
  check_per_column(lo, size, d, "lo", "size");
  const int n_cell = tavik::shared::int_scalar(n_cell_arg, "n_cell");
  if (n_cell < 1) Rf_error("'n_cell' must be at least 1");
  double crowd = -1.0;
  // The callers keep the cells to a few per node.
  const R_xlen_t most = 64 * n + 64;
  tavik::shared::run_guarded([&] {
    crowd = tavik::shared::cell_crowding(n, d, REAL(x), REAL(lo), REAL(size), n_cell, most);
  });
  if (crowd < 0.0) Rf_error("too many cells for the nodes");
  return Rf_ScalarReal(crowd);
}
