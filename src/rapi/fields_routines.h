// Private .Call entry points of the three families for many value fields
// on one prepared fit (shared/fields_calls.h describes their lists). They
// are registered with R but are not part of the library's export table.
#ifndef TAVIK_SHARED_FIELDS_ROUTINES_H
#define TAVIK_SHARED_FIELDS_ROUTINES_H

#include <Rinternals.h>

extern "C" {
SEXP tavik_planar_fit_fields(SEXP prepared, SEXP values, SEXP n_fit, SEXP n_weight, SEXP first,
                             SEXP last, SEXP keep_trace);
SEXP tavik_planar_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                  SEXP gradient);
SEXP tavik_trivariate_fit_fields(SEXP prepared, SEXP values, SEXP n_fit, SEXP n_weight,
                                 SEXP first, SEXP last, SEXP keep_trace);
SEXP tavik_trivariate_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                      SEXP gradient);
SEXP tavik_mdim_fit_fields(SEXP prepared, SEXP values, SEXP n_fit, SEXP n_weight, SEXP first,
                           SEXP last, SEXP keep_trace);
SEXP tavik_mdim_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                SEXP gradient);
SEXP tavik_fields_replay(SEXP trace, SEXP trace_start, SEXP values, SEXP n_coef, SEXP n_nodes);
}

#define TAVIK_FIELDS_PRIVATE_CALL_ROUTINES(X) \
  X(tavik_planar_fit_fields, 7)               \
  X(tavik_planar_evaluate_fields, 5)          \
  X(tavik_trivariate_fit_fields, 7)           \
  X(tavik_trivariate_evaluate_fields, 5)      \
  X(tavik_mdim_fit_fields, 7)                 \
  X(tavik_mdim_evaluate_fields, 5)            \
  X(tavik_fields_replay, 5)

#endif  // TAVIK_SHARED_FIELDS_ROUTINES_H
