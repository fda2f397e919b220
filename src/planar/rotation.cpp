// Exported adapters of the plane rotations (see rotation.h).
#include "boundary/export.h"
#include "shared/rotation.h"

// Adapts pointer arguments to the shared rotation routines: one entry point derives a cosine and
// sine from two entries, the other applies such a pair to two vectors.
TAVIK_EXPORT void givens_(double* first_entry, double* second_entry, double* cos_rot,
                          double* sin_rot) {
  // Kept in a local so both entries are read before either output is written.
  const tavik::Rotation rot = tavik::givens(*first_entry, *second_entry);
  *cos_rot = rot.cos_rot;
  *sin_rot = rot.sin_rot;
}

TAVIK_EXPORT void rotate_(const int* n_elem, const double* cos_rot, const double* sin_rot,
                          double* first_vec, double* second_vec) {
  tavik::rotate(*n_elem, {*cos_rot, *sin_rot}, first_vec, second_vec);
}
