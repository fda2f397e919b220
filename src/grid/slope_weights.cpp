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

namespace {

// Reciprocal width of interval k, rounded to single precision.
inline Real recip_width(Vec1<const Real> lev, Index k) { return sgl(1.0 / (lev(k + 1) - lev(k))); }

// Row k of the right-hand side of the slope equations for the data that is
// 1 at level i and 0 elsewhere.
Real unit_rhs(Vec1<const Real> lev, Index n, Index i, Index k) {
  auto unit = [i](Index k2) { return k2 == i ? 1.0 : 0.0; };
  if (k == 1) {
    const Real r = recip_width(lev, 1);
    return 2.0 * (r * r) * (unit(2) - unit(1));
  }
  if (k == n) {
    const Real r = recip_width(lev, n - 1);
    return 2.0 * (r * r) * (unit(n) - unit(n - 1));
  }
  const Real rl = recip_width(lev, k - 1);
  const Real rr = recip_width(lev, k);
  return sgl(3.0 * ((rl * rl) * (unit(k) - unit(k - 1)) + (rr * rr) * (unit(k + 1) - unit(k))));
}

}  // namespace

void slope_weights(Int method, Int n_lev, const Real* lev_data, Real x_eval, Int deriv,
                   Real* weights_data, Real* work_data) {
  const Index n = n_lev;
  if (n <= 1) return;
  const Vec1<const Real> lev(lev_data);
  const Vec1<Real> weights(weights_data);

  if (n == 2) {
    const Real h = lev(2) - lev(1);
    if (deriv > 0) {
      weights(1) = -1.0 / h;
      weights(2) = 1.0 / h;
    } else {
      weights(1) = (lev(2) - x_eval) / h;
      weights(2) = 1.0 - weights(1);
    }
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

  // Hermite part on [lev(j), lev(j+1)]: s runs from 0 to 1, d = 1 - s.
  const Real t = sgl((x_eval - (lev(j) + lev(j + 1)) * 0.5) / width);
  const Real s = t + 0.5;
  const Real d = 0.5 - t;
  const Real d2 = d * d;
  const Real s2 = s * s;
  if (deriv > 0) {
    weights(j) = (6.0 * d2 - 6.0 * d) / width;
    weights(j + 1) = (6.0 * s - 6.0 * s2) / width;
    work(3, j) = width * ((3.0 * d2 - 2.0 * d) / width);
    work(3, j + 1) = width * ((3.0 * s2 - 2.0 * s) / width);
  } else {
    const Real d3 = d * d * d;
    const Real s3 = s * s * s;
    weights(j) = 3.0 * d2 - 2.0 * d3;
    weights(j + 1) = 3.0 * s2 - 2.0 * s3;
    work(3, j) = width * (d2 - d3);
    work(3, j + 1) = width * (s3 - s2);
  }

  // Slope system: diagonal in row 1, off-diagonal in row 2.
  work(1, 1) = recip_width(lev, 1);
  work(2, 1) = work(1, 1);
  for (Index k = 2; k <= n - 1; ++k) {
    const Real rl = recip_width(lev, k - 1);
    const Real rr = recip_width(lev, k);
    work(1, k) = 2.0 * (rl + rr);
    work(2, k) = rr;
  }
  work(1, n) = recip_width(lev, n - 1);
  work(2, n) = work(1, n);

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
    for (Index k = lo; k <= hi; ++k) work(1, k) = unit_rhs(lev, n, i, k);
    Real dot = 0.0;
    for (Index k = lo; k <= hi; ++k) dot += work(1, k) * work(3, k);
    weights(i) = weights(i) + dot;
    if (std::fabs(weights(i)) <= slope_weight_cutoff) weights(i) = 0.0;
  }
}

}  // namespace tavik::grid

TAVIK_EXPORT void alterp_(const int* method, const int* n_lev, const double* lev,
                          const double* x_eval, const int* deriv, double* weights, double* work) {
  tavik::grid::slope_weights(*method, *n_lev, lev, *x_eval, *deriv, weights, work);
}
