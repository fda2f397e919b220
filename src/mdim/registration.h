// Registration rows of the mdim family: declarations of its exported
// routines and an X-macro list that boundary/init.cpp expands into R's
// registration table.
//   X(name, argument types...)  for .C routines (INTSXP or REALSXP per argument)
//   X(name, number of arguments) for .Call routines
#ifndef TAVIK_MDIM_REGISTRATION_H
#define TAVIK_MDIM_REGISTRATION_H

#define TAVIK_MDIM_C_ROUTINES(X)
#define TAVIK_MDIM_CALL_ROUTINES(X)

#endif  // TAVIK_MDIM_REGISTRATION_H
