// One weighted least-squares equation of the planar nodal-function fit.
//
// The unknowns are the coefficients of dx^2, dx*dy, dy^2, dx and dy of the
// centre node's quadratic, each multiplied by a scale (quadratic_scale for
// the first three, linear_scale for the last two), dx and dy being offsets
// from the centre. A row holds the five factors and the right-hand side.
#ifndef TAVIK_PLANAR_ROWS_H
#define TAVIK_PLANAR_ROWS_H

#include "boundary/conventions.h"

namespace tavik::planar {

constexpr int kRowLength = 6;

// The five factors of the row least_squares_row() builds for a neighbour and
// its weight 1/d - 1/fit_radius (formed as ((fit_radius - d) / fit_radius) / d);
// false, with five zeros, for a neighbour at the centre or at or beyond
// fit_radius.
inline bool least_squares_factors(Real center_x, Real center_y, Real other_x, Real other_y,
                                  Real linear_scale, Real quadratic_scale, Real fit_radius,
                                  Real* row, Real& weight) {
  const Real dx = other_x - center_x;
  const Real dy = other_y - center_y;
  const Real d = std::sqrt(dx * dx + dy * dy);
  if (d <= 0.0 || d >= fit_radius) {
    for (int e = 0; e < kRowLength - 1; ++e) row[e] = 0.0;
    return false;
  }
  const Real w = ((fit_radius - d) / fit_radius) / d;
  row[0] = dx * dx * w / quadratic_scale;
  row[1] = dx * dy * w / quadratic_scale;
  row[2] = dy * dy * w / quadratic_scale;
  row[3] = dx * w / linear_scale;
  row[4] = dy * w / linear_scale;
  weight = w;
  return true;
}

// The equation asking the centre's quadratic (value center_f at the centre)
// to take other_f at the neighbour, weighted by 1/d - 1/fit_radius. A
// neighbour at the centre or at or beyond fit_radius gives six zeros.
inline void least_squares_row(Real center_x, Real center_y, Real center_f, Real other_x,
                              Real other_y, Real other_f, Real linear_scale,
                              Real quadratic_scale, Real fit_radius, Real* row) {
  Real w = 0.0;
  const bool weighted = least_squares_factors(center_x, center_y, other_x, other_y,
                                              linear_scale, quadratic_scale, fit_radius, row, w);
  row[5] = weighted ? (other_f - center_f) * w : 0.0;
}

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_ROWS_H
