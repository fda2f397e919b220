// One weighted least-squares equation of a trivariate nodal fit.
//
// For a centre node c and a neighbour o at offset (dx, dy, dz) = o - c and
// distance d, the equation states that the quadratic fitted at c takes o's
// value at o. Its ten entries are the factors of the nine scaled unknowns
// (dx^2, dx*dy, dy^2, dx*dz, dy*dz, dz^2 divided by quadratic_scale; dx, dy,
// dz divided by linear_scale) and the right-hand side f(o) - f(c), all times
// the weight 1/d - 1/fit_radius. A neighbour at the centre or at or beyond
// fit_radius gives ten zeros.
#ifndef TAVIK_TRIVARIATE_ROWS_H
#define TAVIK_TRIVARIATE_ROWS_H

#include "trivariate/common.h"

namespace tavik::trivariate {

struct Node3 {
  Real x, y, z, f;
};

void least_squares_row(const Node3& center, const Node3& other, Real linear_scale,
                       Real quadratic_scale, Real fit_radius, Real* row);

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_ROWS_H
