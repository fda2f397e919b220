// Private .Call entry points of the m-dimensional family for the R layer's
// prepared interpolant (rapi/prepared_calls.h describes the lists),
// including the gradient of the interpolant, which no exported routine
// offers. They are registered with R but are not part of the library's
// export table.
#ifndef TAVIK_RAPI_MDIM_PREPARED_H
#define TAVIK_RAPI_MDIM_PREPARED_H

#include <Rinternals.h>

extern "C" {
SEXP tavik_mdim_prepare(SEXP x, SEXP f, SEXP n_cell, SEXP n_dim);
SEXP tavik_mdim_fit_nodes(SEXP prepared, SEXP n_fit, SEXP n_weight, SEXP first, SEXP last);
SEXP tavik_mdim_finish(SEXP prepared, SEXP radius_sq, SEXP coef);
SEXP tavik_mdim_evaluate(SEXP prepared, SEXP points, SEXP gradient, SEXP index);
SEXP tavik_mdim_evaluate_guarded(SEXP prepared, SEXP points, SEXP gradient, SEXP grow,
                                 SEXP index);
SEXP tavik_mdim_index(SEXP prepared, SEXP points);
}

#define TAVIK_MDIM_PRIVATE_CALL_ROUTINES(X) \
  X(tavik_mdim_prepare, 4)                  \
  X(tavik_mdim_fit_nodes, 5)                \
  X(tavik_mdim_finish, 3)                   \
  X(tavik_mdim_evaluate, 4)                 \
  X(tavik_mdim_evaluate_guarded, 5)         \
  X(tavik_mdim_index, 2)

#endif  // TAVIK_RAPI_MDIM_PREPARED_H
