// Private .Call entry points of the trivariate family for the R layer's
// prepared interpolant (rapi/prepared_calls.h describes the lists). They
// are registered with R but are not part of the library's export table.
#ifndef TAVIK_RAPI_TRIVARIATE_PREPARED_H
#define TAVIK_RAPI_TRIVARIATE_PREPARED_H

#include <Rinternals.h>

extern "C" {
SEXP tavik_trivariate_prepare(SEXP x, SEXP f, SEXP n_cell);
SEXP tavik_trivariate_fit_nodes(SEXP prepared, SEXP n_fit, SEXP n_weight, SEXP first,
                                SEXP last);
SEXP tavik_trivariate_finish(SEXP prepared, SEXP radius_sq, SEXP coef);
SEXP tavik_trivariate_evaluate(SEXP prepared, SEXP points, SEXP gradient, SEXP index);
SEXP tavik_trivariate_evaluate_guarded(SEXP prepared, SEXP points, SEXP gradient, SEXP grow,
                                       SEXP index);
SEXP tavik_trivariate_index(SEXP prepared, SEXP points);
}

#define TAVIK_TRIVARIATE_PRIVATE_CALL_ROUTINES(X) \
  X(tavik_trivariate_prepare, 3)                  \
  X(tavik_trivariate_fit_nodes, 5)                \
  X(tavik_trivariate_finish, 3)                   \
  X(tavik_trivariate_evaluate, 4)                 \
  X(tavik_trivariate_evaluate_guarded, 5)         \
  X(tavik_trivariate_index, 2)

#endif  // TAVIK_RAPI_TRIVARIATE_PREPARED_H
