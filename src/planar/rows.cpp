// Exported adapter of the planar least-squares row (see rows.h). row holds
// six doubles: five factors and the right-hand side.
#include "planar/rows.h"

#include "boundary/export.h"
#include "planar/registration.h"

TAVIK_EXPORT void setup2_(const double* center_x, const double* center_y,
                          const double* center_f, const double* other_x,
                          const double* other_y, const double* other_f,
                          const double* linear_scale, const double* quadratic_scale,
                          const double* fit_radius, double* row) {
  tavik::planar::least_squares_row(*center_x, *center_y, *center_f, *other_x, *other_y,
                                   *other_f, *linear_scale, *quadratic_scale, *fit_radius,
                                   row);
}
