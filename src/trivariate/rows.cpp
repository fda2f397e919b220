// Weighted least-squares equations of the trivariate fit (see rows.h):
// row[0..9] = nine weighted, scaled monomials of the offset and the
// weighted difference of the data values.
#include "trivariate/rows.h"

#include <cmath>

#include "boundary/export.h"
#include "trivariate/registration.h"

namespace tavik::trivariate {

// Writes all ten entries on either path, so row may hold stale values on entry. Both scales and
// fit_radius must be nonzero, as they are used as divisors.
void least_squares_row(const Node3& center, const Node3& other, Real linear_scale,
                       Real quadratic_scale, Real fit_radius, Real* row) {
  const Real dx = other.x - center.x;
  const Real dy = other.y - center.y;
  const Real dz = other.z - center.z;
  const Real d = std::sqrt(squared_distance(dx, dy, dz));
  // Must precede the division by d. At or beyond the radius the weight would be zero or negative,
  // so the equation is blanked and adds nothing to the fit.
  if (d <= 0.0 || d >= fit_radius) {
    for (int e = 0; e < 10; ++e) row[e] = 0.0;
    return;
  }
  // Falls from large values near the centre to zero at the radius: d = 1 with fit_radius = 2 gives
  // (1 / 2) / 1 = 0.5.
  const Real w = ((fit_radius - d) / fit_radius) / d;
  const Real w1 = w / linear_scale;
  const Real w2 = w / quadratic_scale;
  row[0] = w2 * (dx * dx);
  row[1] = w2 * dx * dy;
  row[2] = w2 * (dy * dy);
  row[3] = w2 * dx * dz;
  row[4] = w2 * dy * dz;
  row[5] = w2 * (dz * dz);
  row[6] = w1 * dx;
  row[7] = w1 * dy;
  row[8] = w1 * dz;
  row[9] = w * (other.f - center.f);
}

}  // namespace tavik::trivariate

TAVIK_EXPORT void setup3_(const double* center_x, const double* center_y, const double* center_z,
                          const double* center_f, const double* other_x, const double* other_y,
                          const double* other_z, const double* other_f,
                          const double* linear_scale, const double* quadratic_scale,
                          const double* fit_radius, double* row) {
  // Node3 is filled by position, so the order x, y, z, f matters here.
  tavik::trivariate::least_squares_row({*center_x, *center_y, *center_z, *center_f},
                                       {*other_x, *other_y, *other_z, *other_f},
                                       *linear_scale, *quadratic_scale, *fit_radius, row);
}
