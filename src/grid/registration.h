// Registration rows of the grid family: declarations of its exported
// routines and an X-macro list that rapi/init.cpp expands into R's
// registration table.
//   X(name, argument types...)  for .C routines (INTSXP or REALSXP per argument)
//   X(name, number of arguments) for .Call routines
#ifndef TAVIK_GRID_REGISTRATION_H
#define TAVIK_GRID_REGISTRATION_H

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <Rinternals.h>

extern "C" {
void alterp_(const int* method, const int* n_lev, const double* lev, const double* x_eval,
             const int* deriv, double* weights, double* work);
void splinterp_(const int* method, const int* n_lev, const double* lev, const double* x_eval,
                const int* deriv, double* weights);
SEXP grid_int(SEXP F, SEXP nLev, SEXP nStar, SEXP xLev, SEXP Xout, SEXP interpFun, SEXP rho);
SEXP grid_int_CB(SEXP F, SEXP nLev, SEXP nStar, SEXP xLev, SEXP Xout, SEXP interpCB, SEXP rho);
// Private entry points of the R layer (registered, not exported).
SEXP tavik_grid_eval(SEXP values, SEXP levels, SEXP points, SEXP method, SEXP deriv, SEXP fill);
SEXP tavik_grid_weights(SEXP levels, SEXP x, SEXP method, SEXP deriv);
SEXP tavik_grid_first_infinite(SEXP values);
}

#define TAVIK_GRID_C_ROUTINES(X)                                             \
  X(alterp_, INTSXP, INTSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP)     \
  X(splinterp_, INTSXP, INTSXP, REALSXP, REALSXP, INTSXP, REALSXP)
#define TAVIK_GRID_CALL_ROUTINES(X) \
  X(grid_int, 7)                    \
  X(grid_int_CB, 7)

// The R layer's own .Call routines, registered but not in the export table.
#define TAVIK_GRID_PRIVATE_CALL_ROUTINES(X) \
  X(tavik_grid_eval, 6)                     \
  X(tavik_grid_weights, 4)                  \
  X(tavik_grid_first_infinite, 1)

#endif  // TAVIK_GRID_REGISTRATION_H
