// Helpers of the private .Call entry points that serve the package's R
// layer (the prepared interpolant): typed access to the fields of the lists
// that the R code passes, and the one way C++ code is run from them.
//
// Every helper that can raise an R error (Rf_error) is called only from the
// outer frame of an entry point, where no C++ object with a destructor is
// alive. The numerical work runs inside run_guarded(), which catches every
// C++ exception and raises the R error only after the handler has left, so
// neither kind of error crosses the other's frames. Scratch memory comes
// from R_alloc, which R releases when the .Call returns.
#ifndef TAVIK_RAPI_R_GLUE_H
#define TAVIK_RAPI_R_GLUE_H

#include <R.h>
#include <Rinternals.h>

#include <cstdio>
#include <exception>

namespace tavik::shared {

// Element `name` of the list, or R_NilValue.
SEXP list_field(SEXP list, const char* name);

// Field `name` of `list` as a double (integer) vector of exactly `length`
// elements; an R error naming the field otherwise.
double* real_field(SEXP list, const char* name, R_xlen_t length);
int* int_field(SEXP list, const char* name, R_xlen_t length);

// Field or argument as a single finite number / integer; R error otherwise.
double real_scalar(SEXP value, const char* name);
int int_scalar(SEXP value, const char* name);

// A new list with the given names, protected once (the caller unprotects).
SEXP new_named_list(int n, const char* const* names);

// A new vector of `type` and `length`, stored as element i of `list`
// (which protects it).
SEXP new_element(SEXP list, int i, SEXPTYPE type, R_xlen_t length);

// Sets every element of an integer, logical or double vector to 0.
void zero_fill(SEXP v);

// Length of a field that the caller checks itself (0 when absent).
R_xlen_t field_length(SEXP list, const char* name);

template <class Work>
void run_guarded(Work&& work) {
  char message[512] = "";
  bool failed = false;
  try {
    work();
  } catch (const std::exception& e) {
    std::snprintf(message, sizeof message, "%s", e.what());
    failed = true;
  } catch (...) {
    std::snprintf(message, sizeof message, "unexpected failure in compiled code");
    failed = true;
  }
  if (failed) Rf_error("%s", message);
}

}  // namespace tavik::shared

#endif  // TAVIK_RAPI_R_GLUE_H
