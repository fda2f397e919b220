// Registration rows of the planar family: declarations of its exported
// routines and an X-macro list that boundary/init.cpp expands into R's
// registration table.
//   X(name, argument types...)  for .C routines (INTSXP or REALSXP per argument)
//   X(name, number of arguments) for .Call routines
#ifndef TAVIK_PLANAR_REGISTRATION_H
#define TAVIK_PLANAR_REGISTRATION_H

extern "C" {
void givens_(double* first_entry, double* second_entry, double* cos_rot, double* sin_rot);
void rotate_(const int* n_elem, const double* cos_rot, const double* sin_rot, double* first_vec,
             double* second_vec);
}

#define TAVIK_PLANAR_C_ROUTINES(X)                  \
  X(givens_, REALSXP, REALSXP, REALSXP, REALSXP)     \
  X(rotate_, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP)
#define TAVIK_PLANAR_CALL_ROUTINES(X)

#endif  // TAVIK_PLANAR_REGISTRATION_H
