// Private .Call entry point that refits new values from the kept trace of
// a fit of several fields (rapi/fields_calls.h); the trace is the same for
// every family.
#include "rapi/fields_calls.h"
#include "rapi/fields_routines.h"

SEXP tavik_fields_replay(SEXP trace, SEXP trace_start, SEXP values, SEXP n_coef, SEXP n_nodes) {
  return tavik::shared::replay_fields_call(trace, trace_start, values, n_coef, n_nodes);
}
