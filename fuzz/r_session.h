// The embedded R session of the harnesses that drive R-facing code (the
// private .Call bodies and the grid drivers): R starts once per process,
// without its C stack check (the fuzzing engine runs inputs on stacks R
// does not know), and a body runs under tryCatch, so that an R error ends
// the body instead of the process. R keeps its heap to the end of the
// process: leak reports from libR are suppressed.
//
// A body must hold no C++ object with a destructor: an R error leaves it
// by a long jump.
#ifndef TAVIK_FUZZ_R_SESSION_H
#define TAVIK_FUZZ_R_SESSION_H

#define CSTACK_DEFNS 1
#define R_INTERFACE_PTRS 1
#include <Rembedded.h>
#include <Rinterface.h>
#include <Rinternals.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" const char* __lsan_default_suppressions() { return "leak:libR.so\n"; }
// The fuzzing engine checks for leaks after every input that allocated more
// than it freed, which R's heap always does, and each check scans all of
// it: off by default here (ASAN_OPTIONS can set it).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace tavik_fuzz {

inline void start_r() {
  static bool started = false;
  if (started) return;
  started = true;
  setenv("R_HOME", TAVIK_R_HOME, 0);
  char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
  char* argv[] = {arg0, arg1, arg2, arg3};
  Rf_initialize_R(4, argv);
  R_CStackLimit = static_cast<uintptr_t>(-1);
  R_Interactive = FALSE;
  setup_Rmainloop();
}

// The message of the last R error that run_r() caught.
struct RError {
  bool failed = false;
  char message[256] = "";
};

// Runs body(); false when it raised an R error, whose message is then in
// *error.
template <class Body>
bool run_r(Body& body, RError* error) {
  *error = RError{};
  R_tryCatchError(
      [](void* b) -> SEXP {
        (*static_cast<Body*>(b))();
        return R_NilValue;
      },
      &body,
      [](SEXP condition, void* e) -> SEXP {
        auto* err = static_cast<RError*>(e);
        err->failed = true;
        SEXP msg = VECTOR_ELT(condition, 0);
        if (TYPEOF(msg) == STRSXP && XLENGTH(msg) > 0) {
          std::snprintf(err->message, sizeof err->message, "%s", CHAR(STRING_ELT(msg, 0)));
        }
        return R_NilValue;
      },
      error);
  return !error->failed;
}

// A new list of the given elements and names, not protected.
inline SEXP named_list(int n, const char* const* names, const SEXP* values) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) {
    SET_VECTOR_ELT(out, i, values[i]);
    SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
  }
  Rf_setAttrib(out, R_NamesSymbol, nm);
  UNPROTECT(2);
  return out;
}

// Element `name` of a list, or R_NilValue.
inline SEXP element(SEXP list, const char* name) {
  SEXP nm = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t i = 0; i < Rf_xlength(list); ++i) {
    if (std::strcmp(CHAR(STRING_ELT(nm, i)), name) == 0) return VECTOR_ELT(list, i);
  }
  return R_NilValue;
}

}  // namespace tavik_fuzz

#endif  // TAVIK_FUZZ_R_SESSION_H
