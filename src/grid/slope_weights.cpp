// One-dimensional weights, slope form: linear, or a cubic spline whose slopes
// m solve the symmetric tridiagonal system T m = R y (continuity of the second
// derivative inside, a vanishing third derivative on the two end intervals).
// The weight of node i is the Hermite part plus the slope coefficients c
// dotted with the slopes for the unit data at node i; since T is symmetric,
// c . T^-1 (R e_i) = (T^-1 c) . (R e_i), so a single solve z = T^-1 c serves
// every node. The width, local coordinate, reciprocal widths, pivots and
// interior right-hand sides are held in single precision.
//
// Layout: lev, weights of length n; work 3 x n column-major (see the header).
#include "grid/slope_weights.h"

#include <algorithm>
#include <cmath>

#include "boundary/export.h"
#include "grid/levels.h"

namespace tavik::grid {

Real slope_rhs(Vec1<const Real> lev, Index n, Index i, Index k) {
  auto unit = [i](Index k2) { return k2 == i ? 1.0 : 0.0; };
  if (k == 1) {
    const Real r = slope_recip_width(lev, 1);
    return 2.0 * (r * r) * (unit(2) - unit(1));
  }
  if (k == n) {
    const Real r = slope_recip_width(lev, n - 1);
    return 2.0 * (r * r) * (unit(n) - unit(n - 1));
  }
  const Real rl = slope_recip_width(lev, k - 1);
  const Real rr = slope_recip_width(lev, k);
  return sgl(3.0 * ((rl * rl) * (unit(k) - unit(k - 1)) + (rr * rr) * (unit(k + 1) - unit(k))));
}

Real slope_diagonal(Vec1<const Real> lev, Index n, Index k) {
  if (k == 1) return slope_recip_width(lev, 1);
  if (k == n) return slope_recip_width(lev, n - 1);
  return 2.0 * (slope_recip_width(lev, k - 1) + slope_recip_width(lev, k));
}

HermitePart hermite_part(Real width, Real t, Int deriv) {
  const Real s = t + 0.5;
  const Real d = 0.5 - t;
  const Real d2 = d * d;
  const Real s2 = s * s;
  HermitePart part;
  if (deriv > 0) {
    part.weight_left = (6.0 * d2 - 6.0 * d) / width;
    part.weight_right = (6.0 * s - 6.0 * s2) / width;
    part.slope_left = width * ((3.0 * d2 - 2.0 * d) / width);
    part.slope_right = width * ((3.0 * s2 - 2.0 * s) / width);
  } else {
    const Real d3 = d * d * d;
    const Real s3 = s * s * s;
    part.weight_left = 3.0 * d2 - 2.0 * d3;
    part.weight_right = 3.0 * s2 - 2.0 * s3;
    part.slope_left = width * (d2 - d3);
    part.slope_right = width * (s3 - s2);
  }
  return part;
}

void two_level_weights(Vec1<const Real> lev, Real x_eval, Int deriv, Vec1<Real> weights) {
  const Real h = lev(2) - lev(1);
  if (deriv > 0) {
    weights(1) = -1.0 / h;
    weights(2) = 1.0 / h;
  } else {
    weights(1) = (lev(2) - x_eval) / h;
    weights(2) = 1.0 - weights(1);
  }
}

void slope_weights(Int method, Int n_lev, const Real* lev_data, Real x_eval, Int deriv,
                   Real* weights_data, Real* work_data) {
  const Index n = n_lev;
  if (n <= 1) return;
  const Vec1<const Real> lev(lev_data);
  const Vec1<Real> weights(weights_data);

  if (n == 2) {
    two_level_weights(lev, x_eval, deriv, weights);
    return;
  }

  const ColMajor1<Real> work(work_data, 3);
  for (Index k = 1; k <= n; ++k) {
    weights(k) = 0.0;
    work(3, k) = 0.0;
  }
  const Index j = find_interval(n, lev, x_eval);
  if (j == 0) return;
  const Real width = sgl(lev(j + 1) - lev(j));

  if (method <= 0) {
    if (deriv > 0) {
      weights(j) = -1.0 / width;
      weights(j + 1) = 1.0 / width;
    } else {
      weights(j) = (lev(j + 1) - x_eval) / width;
      weights(j + 1) = 1.0 - weights(j);
    }
    return;
  }

  // Hermite part on [lev(j), lev(j+1)].
  const Real t = slope_local_coordinate(lev, j, x_eval, width);
  const HermitePart part = hermite_part(width, t, deriv);
  weights(j) = part.weight_left;
  weights(j + 1) = part.weight_right;
  work(3, j) = part.slope_left;
  work(3, j + 1) = part.slope_right;

  // Slope system: diagonal in row 1, off-diagonal in row 2.
  for (Index k = 1; k <= n; ++k) {
    work(1, k) = slope_diagonal(lev, n, k);
    work(2, k) = slope_recip_width(lev, k < n ? k : n - 1);
  }

  // z = T^-1 c in row 3, elimination without pivoting; multipliers in row 2.
  Real pivot = sgl(work(1, 1));
  work(3, 1) = work(3, 1) / pivot;
  for (Index k = 2; k <= n; ++k) {
    const Real e = work(2, k - 1);
    const Real l = e / pivot;
    work(2, k - 1) = l;
    pivot = sgl(work(1, k) - l * e);
    work(3, k) = (work(3, k) - e * work(3, k - 1)) / pivot;
  }
  for (Index k = n - 1; k >= 1; --k) work(3, k) = work(3, k) - work(2, k) * work(3, k + 1);

  // Per node: its right-hand side in row 1, dotted with z.
  for (Index i = 1; i <= n; ++i) {
    for (Index k = 1; k <= n; ++k) work(1, k) = 0.0;
    const Index lo = std::max<Index>(i - 2, 1);
    const Index hi = std::min<Index>(i + 2, n);
    for (Index k = lo; k <= hi; ++k) work(1, k) = slope_rhs(lev, n, i, k);
    // Each product goes onto the running weight in turn (not summed first).
    for (Index k = lo; k <= hi; ++k) weights(i) = weights(i) + work(1, k) * work(3, k);
    if (std::fabs(weights(i)) <= slope_weight_cutoff) weights(i) = 0.0;
  }
}

}  // namespace tavik::grid

TAVIK_EXPORT void alterp_(const int* method, const int* n_lev, const double* lev,
                          const double* x_eval, const int* deriv, double* weights, double* work) {
  tavik::grid::slope_weights(*method, *n_lev, lev, *x_eval, *deriv, weights, work);
}
