// Registration rows of the trivariate family: declarations of its exported
// routines and an X-macro list that boundary/init.cpp expands into R's
// registration table.
//   X(name, argument types...)  for .C routines (INTSXP or REALSXP per argument)
//   X(name, number of arguments) for .Call routines
#ifndef TAVIK_TRIVARIATE_REGISTRATION_H
#define TAVIK_TRIVARIATE_REGISTRATION_H

#define TAVIK_TRIVARIATE_C_ROUTINES(X)
#define TAVIK_TRIVARIATE_CALL_ROUTINES(X)

#endif  // TAVIK_TRIVARIATE_REGISTRATION_H
