// Typed access to the fields of the R lists of the prepared interpolant.
#include "rapi/r_glue.h"

#include <cmath>
#include <cstring>

namespace tavik::shared {

// Looks up list elements by name and builds checked vector and scalar access, and the construction
// of result lists, on top of that. A missing name, a non-list and a list without names all yield
// R_NilValue, so the typed readers reject them by their type test before reading a length. If a
// name occurs twice, the first one wins. Returned pointers address the R vector itself, so they
// are valid only while the list is.
SEXP list_field(SEXP list, const char* name) {
  if (TYPEOF(list) != VECSXP) return R_NilValue;
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP) return R_NilValue;
  const R_xlen_t n = XLENGTH(list);
  for (R_xlen_t i = 0; i < n && i < XLENGTH(names); ++i) {
    if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list, i);
  }
  return R_NilValue;
}

// A result of 0 does not tell an absent field from an empty one.
R_xlen_t field_length(SEXP list, const char* name) {
  SEXP v = list_field(list, name);
  return v == R_NilValue ? 0 : XLENGTH(v);
}

double* real_field(SEXP list, const char* name, R_xlen_t length) {
  SEXP v = list_field(list, name);
  // Nothing is coerced: an integer vector fails here just as an absent field does.
  if (TYPEOF(v) != REALSXP) Rf_error("the prepared fit has no double vector '%s'", name);
  if (XLENGTH(v) != length) {
    // R_xlen_t can exceed int, so lengths are printed as doubles, exact up to 2^53.
    Rf_error("the prepared fit's '%s' has %.0f elements where %.0f are needed", name,
             static_cast<double>(XLENGTH(v)), static_cast<double>(length));
  }
  return REAL(v);
}

int* int_field(SEXP list, const char* name, R_xlen_t length) {
  SEXP v = list_field(list, name);
  if (TYPEOF(v) != INTSXP) Rf_error("the prepared fit has no integer vector '%s'", name);
  if (XLENGTH(v) != length) {
    Rf_error("the prepared fit's '%s' has %.0f elements where %.0f are needed", name,
             static_cast<double>(XLENGTH(v)), static_cast<double>(length));
  }
  return INTEGER(v);
}

double real_scalar(SEXP value, const char* name) {
  // NA_real_ is itself a NaN, so one test refuses both.
  if (TYPEOF(value) != REALSXP || XLENGTH(value) != 1 || std::isnan(REAL(value)[0])) {
    Rf_error("'%s' must be a single number", name);
  }
  return REAL(value)[0];
}

int int_scalar(SEXP value, const char* name) {
  // A double such as 5 is refused; the R code must pass 5L.
  if (TYPEOF(value) != INTSXP || XLENGTH(value) != 1 || INTEGER(value)[0] == NA_INTEGER) {
    Rf_error("'%s' must be a single integer", name);
  }
  return INTEGER(value)[0];
}

SEXP new_named_list(int n, const char* const* names) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
  Rf_setAttrib(out, R_NamesSymbol, nm);
  // Only nm is released: the attribute now keeps it reachable through out, which stays protected
  // for the caller.
  UNPROTECT(1);
  return out;
}

SEXP new_element(SEXP list, int i, SEXPTYPE type, R_xlen_t length) {
  // Unprotected until the next line stores it, so no allocation may come between the two.
  SEXP value = Rf_allocVector(type, length);
  SET_VECTOR_ELT(list, i, value);
  return value;
}

void zero_fill(SEXP v) {
  const R_xlen_t len = XLENGTH(v);
  if (TYPEOF(v) == REALSXP) {
    for (R_xlen_t i = 0; i < len; ++i) REAL(v)[i] = 0.0;
  } else if (TYPEOF(v) == INTSXP || TYPEOF(v) == LGLSXP) {
    int* p = TYPEOF(v) == INTSXP ? INTEGER(v) : LOGICAL(v);
    for (R_xlen_t i = 0; i < len; ++i) p[i] = 0;
  }
}

}  // namespace tavik::shared
