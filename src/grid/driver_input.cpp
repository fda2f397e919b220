// Argument checks shared by the two grid drivers (see the header). A vector
// of level counts nLev (length d) and block sizes nStar (length d + 1) is
// valid when every count is at least 1 and nStar(1) = 1,
// nStar(j + 1) = nStar(j) * nLev(j).
#include "grid/driver_input.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavik::grid {

// Validates the R arguments of a grid driver and gathers what it needs in a GridShape.
// checked_shape() tests the kinds of objects first, since its later steps read their lengths and
// attributes; it then stores the references, converts F, compares lengths with d, and last copies
// and checks the counts. Each PROTECT is matched by an increment of *n_protected, so the driver's
// total is right whichever conversions took place. A failed check leaves through Rf_error, so
// every later step can rely on the earlier ones.
SEXP integer_counts(SEXP x, const char* name, int* n_protected) {
  if (TYPEOF(x) == INTSXP) return x;
  if (TYPEOF(x) != REALSXP) Rf_error("'%s' must hold integer values", name);
  const R_xlen_t len = Rf_xlength(x);
  const double* v = REAL(x);
  for (R_xlen_t k = 0; k < len; ++k) {
    const double e = v[k];
    // Written as a negated <= so that NaN and NA fail too. The range is symmetric: -2147483648 is
    // refused because R reads that int as NA.
    if (!(std::fabs(e) <= 2147483647.0) || e != std::trunc(e)) {
      Rf_error("'%s' must hold integer values", name);
    }
  }
  SEXP converted = PROTECT(Rf_coerceVector(x, INTSXP));
  ++*n_protected;
  return converted;
}

void check_block_sizes(const int* n_lev, const int* n_star, int d) {
  for (int j = 0; j < d; ++j) {
    if (n_lev[j] < 1) Rf_error("every element of 'nLev' must be at least 1");
  }
  std::int64_t block = 1;
  for (int j = 0; j <= d; ++j) {
    // Counts {3, 4} need sizes {1, 3, 12}. For {65536, 65536} the last block is 2^32, which no int
    // equals.
    if (n_star[j] != block) {
      Rf_error("'nStar' must hold the block sizes of 'nLev': nStar[1] = 1 and "
               "nStar[j + 1] = nStar[j] * nLev[j]");
    }
    if (j < d) block *= n_lev[j];  // both factors below 2^31
  }
}

namespace {

// x as integers in a vector of the driver's own.
const int* own_counts(SEXP x, const char* name, int* n_protected) {
  SEXP counts = integer_counts(x, name, n_protected);
  // A different pointer means a conversion was made; the same pointer is the caller's own storage,
  // which is copied below.
  if (counts != x) return INTEGER(counts);  // already a new vector
  const R_xlen_t len = Rf_xlength(x);
  SEXP copy = PROTECT(Rf_allocVector(INTSXP, len));
  ++*n_protected;
  if (len > 0) std::memcpy(INTEGER(copy), INTEGER(x), static_cast<std::size_t>(len) * sizeof(int));
  return INTEGER(copy);
}

}  // namespace

namespace {

void check_driver_objects(SEXP F, SEXP nLev, SEXP nStar, SEXP xLev, bool list_first, SEXP Xout,
                          SEXP callback, const char* callback_name, SEXP rho) {
  if (!Rf_isVector(F)) Rf_error("'F' must be a vector");
  if (!Rf_isVector(nLev)) Rf_error("'nLev' must be a vector");
  if (!Rf_isVector(nStar)) Rf_error("'nStar' must be a vector");
  if (list_first && !Rf_isNewList(xLev)) Rf_error("'xLev' must be a list");
  if (!Rf_isMatrix(Xout)) Rf_error("'Xout' must be a matrix");
  if (!Rf_isFunction(callback)) Rf_error("'%s' must be a function", callback_name);
  if (!Rf_isEnvironment(rho)) Rf_error("'rho' should be an environment");
}

}  // namespace

double* renewed_holder(SEXP* holder, PROTECT_INDEX index) {
  *holder = Rf_allocVector(REALSXP, 1);
  // Takes over the old holder's slot, so the protect count does not change. Nothing may allocate
  // between the two calls, as the new vector is unprotected until here.
  REPROTECT(*holder, index);
  return REAL(*holder);
}

GridShape checked_shape(SEXP F, SEXP nLev, SEXP nStar, SEXP xLev, bool list_first, SEXP Xout,
                        SEXP callback, const char* callback_name, SEXP rho, int* n_protected) {
  check_driver_objects(F, nLev, nStar, xLev, list_first, Xout, callback, callback_name, rho);
  GridShape shape;
  SEXP args[] = {F, nLev, nStar, xLev, Xout};
  shape.held = PROTECT(Rf_allocVector(VECSXP, 5));
  ++*n_protected;
  for (int k = 0; k < 5; ++k) SET_VECTOR_ELT(shape.held, k, args[k]);
  // F itself when it is already double, so the reference held above also guards these values.
  shape.values = PROTECT(Rf_coerceVector(F, REALSXP));
  ++*n_protected;
  const int d = Rf_length(nLev);
  if (Rf_xlength(nStar) != static_cast<R_xlen_t>(d) + 1) {
    Rf_error("'nStar' must be of length 'd + 1'");
  }
  if (Rf_xlength(xLev) != d) Rf_error("'xLev' must be of length 'd'");
  shape.dim = PROTECT(Rf_getAttrib(Xout, R_DimSymbol));
  ++*n_protected;
  if (INTEGER(shape.dim)[1] != d) {
    Rf_error("number of columns for 'Xout' must be equal to the length of 'nLev'");
  }

  // Must precede any use of n_star[d - 1].
  if (d == 0) Rf_error("'nLev' must not be empty");
  shape.d = d;
  shape.n_lev = own_counts(nLev, "nLev", n_protected);
  shape.n_star = own_counts(nStar, "nStar", n_protected);
  check_block_sizes(shape.n_lev, shape.n_star, d);
  return shape;
}

void release_arguments(const GridShape& shape) {
  // The list stays protected; only its elements are dropped.
  for (int k = 0; k < 5; ++k) SET_VECTOR_ELT(shape.held, k, R_NilValue);
}

SEXP double_points(SEXP Xout, int* n_protected) {
  switch (TYPEOF(Xout)) {
    case REALSXP:
      return Xout;
    case INTSXP:
    case LGLSXP: {
      SEXP converted = PROTECT(Rf_coerceVector(Xout, REALSXP));
      ++*n_protected;
      return converted;
    }
    default:
      Rf_error("'Xout' must be a numeric matrix");
  }
  return R_NilValue;  // not reached: Rf_error does not return
}

}  // namespace tavik::grid
