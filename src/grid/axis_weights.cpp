// Prepared grid dimensions (see the header). Every quantity is formed by the
// same operations, in the same order, as in the 1-D weight routines; only
// what does not depend on the point is formed once instead of per point.
//
// Layout of an axis's storage block: linear, its 2 weights; cubic, weights,
// scaled, recip, pivot, multiplier, z, zmax (n each), rhs (5 n), then zfwd,
// tail_lo, tail_hi, tail_max and left_max (n each), the scratch of points
// weighed together (4 n per point); cubic_double, scaled,
// recip, pivot, multiplier, z (n each) and weights (n + 4); natural,
// weights, u, v, q and column (n each).
#include "grid/axis_weights.h"

#include <cmath>

#include "grid/cubic_double.h"
#include "grid/cubic_window.h"
#include "grid/levels.h"
#include "grid/slope_weights.h"
#include "grid/spline_weights.h"

namespace tavik::grid {

namespace {

// First and last non-zero weight of weights[0..n).
AxisSupport trimmed(const Real* weights, Index n) {
  Index lo = 0;
  while (lo < n && weights[lo] == 0.0) ++lo;
  Index hi = n;
  while (hi > lo && weights[hi - 1] == 0.0) --hi;
  return AxisSupport{lo, hi - lo, weights + lo};
}

AxisSupport linear_weights(Axis& axis, Real x) {
  const Vec1<const Real> lev(axis.lev);
  const Index j = find_interval_guessed(axis.n, lev, x, axis.guess_scale);
  if (j == 0) return AxisSupport{0, 0, axis.weights};
  linear_interval_weights(lev, j, x, axis.deriv, &axis.weights[0], &axis.weights[1]);
  return AxisSupport{j - 1, 2, axis.weights};
}

// Weight i of the cubic axis from z: the Hermite part (at j and j + 1) plus
// each product of node i's right-hand side with z, then the cut-off.
Real cubic_weight(const Axis& axis, Vec1<const Real> z, Index i, Index j, const HermitePart& part) {
  const Index n = axis.n;
  Real w = i == j ? part.weight_left : (i == j + 1 ? part.weight_right : 0.0);
  const Real* b = axis.rhs + 5 * (i - 1);  // rows i-2..i+2
  const Index lo = i - 2 >= 1 ? i - 2 : 1;
  const Index hi = i + 2 <= n ? i + 2 : n;
  for (Index k = lo; k <= hi; ++k) w = w + b[k - (i - 2)] * z(k);
  if (std::fabs(w) <= slope_weight_cutoff) w = 0.0;
  return w;
}

// Running maximum of |z| that keeps a NaN once it has seen one.
inline Real max_magnitude(Real running, Real v) {
  const Real a = std::fabs(v);
  return (a <= running || running != running) ? running : a;
}

// The formed weights lo..hi (1-based) of a cubic axis: derivative weights
// scaled back to the levels, zeros at both ends dropped.
AxisSupport cubic_support(const Axis& axis, Real* weights_base, Index lo, Index hi) {
  const Vec1<Real> weights(weights_base);
  if (axis.deriv > 0) {
    for (Index i = lo; i <= hi; ++i) weights(i) = weights(i) / axis.half;
  }
  AxisSupport support = trimmed(weights_base + (lo - 1), hi - lo + 1);
  support.first += lo - 1;
  return support;
}

// For n >= 3: the interval j of x (0 if none) and its Hermite part.
Index cubic_place(const Axis& axis, Real x_unscaled, HermitePart* part) {
  const Vec1<const Real> lev(axis.scaled);
  const Real x = (x_unscaled - axis.centre) / axis.half;
  const Index j = find_interval_guessed(axis.n, lev, x, axis.guess_scale);
  if (j == 0) return 0;
  const Real width = sgl(lev(j + 1) - lev(j));
  const Real t = slope_local_coordinate(lev, j, x, width);
  *part = hermite_part(width, t, axis.deriv);
  return j;
}

WindowBuffers lane_buffers(const Axis& axis, int p) {
  Real* base = axis.lanes + 4 * axis.n * p;
  return WindowBuffers{base, base + axis.n, base + 2 * axis.n, base + 3 * axis.n};
}

AxisSupport cubic_weights(Axis& axis, Real x_unscaled) {
  const Index n = axis.n;
  const Vec1<const Real> lev(axis.scaled);
  const Vec1<Real> weights(axis.weights);
  const Real x = (x_unscaled - axis.centre) / axis.half;
  Index lo = 1;
  Index hi = n;
  if (n == 2) {
    two_level_weights(lev, x, axis.deriv, weights);
  } else {
    HermitePart part;
    const Index j = cubic_place(axis, x_unscaled, &part);
    if (j == 0) return AxisSupport{0, 0, axis.weights};
    const WindowBuffers own{axis.zfwd, axis.z, axis.zmax, axis.weights};
    if (cubic_window_weights(axis, own, j, part, &lo, &hi)) {
      return cubic_support(axis, axis.weights, lo, hi);
    }

    // z = T^-1 c, c the slope coefficients of the interval's two levels.
    const Vec1<Real> z(axis.z);
    const Vec1<const Real> recip(axis.recip), pivot(axis.pivot), multiplier(axis.multiplier);
    // c is zero outside j, j + 1, so the elimination gives zeros (of either
    // sign, which no later value depends on) below j, and once a value
    // beyond j + 1 is zero, zeros above it: those steps are not taken.
    for (Index k = 1; k <= n; ++k) z(k) = 0.0;
    z(j) = part.slope_left;
    z(j + 1) = part.slope_right;
    Index top = n;
    if (j == 1) z(1) = z(1) / pivot(1);
    for (Index k = j > 2 ? j : 2; k <= n; ++k) {
      z(k) = (z(k) - recip(k - 1) * z(k - 1)) / pivot(k);
      if (k > j + 1 && z(k) == 0.0) {
        top = k;
        break;
      }
    }
    for (Index k = top - 1; k >= 1; --k) {
      z(k) = z(k) - multiplier(k) * z(k + 1);
      if (k < j && z(k) == 0.0) break;
    }

    // Away from the interval a weight is its right-hand side (at most
    // rhs_max in magnitude, three rows) dotted with z: once three times
    // rhs_max times the largest |z| still ahead is below the cut-off (with
    // a margin for rounding), that weight and all further ones are cut to
    // exactly 0 and need not be formed. zmax holds the largest |z| from k
    // outwards: to the right above j, to the left up to j.
    const Vec1<Real> zmax(axis.zmax);
    zmax(n) = std::fabs(z(n));
    for (Index k = n - 1; k > j; --k) zmax(k) = max_magnitude(zmax(k + 1), z(k));
    zmax(1) = std::fabs(z(1));
    for (Index k = 2; k <= j; ++k) zmax(k) = max_magnitude(zmax(k - 1), z(k));
    const Vec1<const Real> zc(axis.z);
    auto negligible = [&](Real m) {
      return 3.0 * axis.rhs_max * m * (1.0 + 1e-10) <= slope_weight_cutoff;
    };

    weights(j) = cubic_weight(axis, zc, j, j, part);
    weights(j + 1) = cubic_weight(axis, zc, j + 1, j, part);
    hi = j + 1;
    while (hi < n && !negligible(zmax(hi))) {
      ++hi;
      weights(hi) = cubic_weight(axis, zc, hi, j, part);
    }
    lo = j;
    while (lo > 1 && !negligible(zmax(lo))) {
      --lo;
      weights(lo) = cubic_weight(axis, zc, lo, j, part);
    }
  }
  return cubic_support(axis, axis.weights, lo, hi);
}

AxisSupport natural_weights(Axis& axis, Real x) {
  const Index n = axis.n;
  const Vec1<const Real> lev(axis.lev);
  const Index j = find_interval_guessed(n, lev, x, axis.guess_scale);
  if (j == 0) return AxisSupport{0, 0, axis.weights};
  const Real* row_j = axis.rows + axis.row_slot[j - 1] * n;
  const Real* row_j1 = axis.rows + axis.row_slot[j] * n;
  natural_weights_from_rows(n, lev, j, x, axis.deriv, row_j, row_j1, 1, Vec1<Real>(axis.weights));
  return trimmed(axis.weights, n);
}

}  // namespace

Index axis_reals(AxisMethod method, Index n) {
  switch (method) {
    case AxisMethod::linear:
      return 2;
    case AxisMethod::cubic:
      return 17 * n + 4 * window_group * n;
    case AxisMethod::natural:
      return 5 * n;
    case AxisMethod::cubic_double:
      return 6 * n + 4;
  }
  return 0;
}

void bind_axis(Axis& axis, AxisMethod method, Int deriv, Index n, const Real* lev, Real* block) {
  axis = Axis{};
  axis.method = method;
  axis.deriv = deriv;
  axis.n = n;
  axis.lev = lev;
  axis.weights = block;
  axis.row_slot = nullptr;
  axis.rows = nullptr;
  axis.guess_scale = static_cast<Real>(n - 1) / (lev[n - 1] - lev[0]);
  if (method == AxisMethod::cubic) {
    axis.scaled = block + n;
    axis.recip = block + 2 * n;
    axis.pivot = block + 3 * n;
    axis.multiplier = block + 4 * n;
    axis.z = block + 5 * n;
    axis.zmax = block + 6 * n;
    axis.rhs = block + 7 * n;
    axis.zfwd = block + 12 * n;
    axis.tail_lo = block + 13 * n;
    axis.tail_hi = block + 14 * n;
    axis.tail_max = block + 15 * n;
    axis.left_max = block + 16 * n;
    axis.lanes = block + 17 * n;
  } else if (method == AxisMethod::cubic_double) {
    axis.scaled = block;
    axis.recip = block + n;
    axis.pivot = block + 2 * n;
    axis.multiplier = block + 3 * n;
    axis.z = block + 4 * n;
    axis.weights = block + 5 * n;  // n + 4: the four Hermite weights when n < 4
  } else if (method == AxisMethod::natural) {
    axis.u = block + n;
    axis.v = block + 2 * n;
    axis.q = block + 3 * n;
    axis.column = block + 4 * n;
  }
}

bool map_levels(Axis& axis) {
  const Index n = axis.n;
  axis.centre = 0.5 * axis.lev[0] + 0.5 * axis.lev[n - 1];
  axis.half = 0.5 * axis.lev[n - 1] - 0.5 * axis.lev[0];
  if (!(axis.half > 0.0) || !std::isfinite(axis.half)) return false;
  for (Index k = 0; k < n; ++k) {
    axis.scaled[k] = (axis.lev[k] - axis.centre) / axis.half;
    if (k > 0 && !(axis.scaled[k] > axis.scaled[k - 1])) return false;
  }
  axis.guess_scale = static_cast<Real>(n - 1) / (axis.scaled[n - 1] - axis.scaled[0]);
  return true;
}

bool prepare_cubic_axis(Axis& axis) {
  const Index n = axis.n;
  if (!map_levels(axis)) return false;
  if (n == 2) return true;

  const Vec1<const Real> lev(axis.scaled);
  const Vec1<Real> recip(axis.recip), pivot(axis.pivot), multiplier(axis.multiplier);
  for (Index k = 1; k < n; ++k) recip(k) = slope_recip_width(lev, k);
  pivot(1) = sgl(slope_diagonal(lev, n, 1));
  for (Index k = 2; k <= n; ++k) {
    const Real e = recip(k - 1);
    const Real l = e / pivot(k - 1);
    multiplier(k - 1) = l;
    pivot(k) = sgl(slope_diagonal(lev, n, k) - l * e);
  }
  bool finite = true;
  axis.rhs_max = 0.0;
  for (Index i = 1; i <= n; ++i) {
    Real* b = axis.rhs + 5 * (i - 1);
    for (Index k = i - 2; k <= i + 2; ++k) {
      b[k - (i - 2)] = (k >= 1 && k <= n) ? slope_rhs(lev, n, i, k) : 0.0;
      finite = finite && std::isfinite(b[k - (i - 2)]);
      axis.rhs_max = std::fmax(axis.rhs_max, std::fabs(b[k - (i - 2)]));
    }
    finite = finite && std::isfinite(pivot(i)) && pivot(i) != 0.0;
    if (i < n) finite = finite && std::isfinite(recip(i)) && std::isfinite(multiplier(i));
  }
  if (finite) prepare_cubic_window(axis);
  return finite;
}

void prepare_natural_axis(Axis& axis) {
  const Index n = axis.n;
  const Vec1<const Real> lev(axis.lev);
  const Vec1<Real> u(axis.u), v(axis.v), q(axis.q);
  // Row k of the elimination: pivot u(k); for k >= 3 the off-diagonal v(k)
  // it removes and the multiplier q(k) = v(k) / u(k - 1).
  u(2) = spline_diagonal(lev, 2);
  for (Index k = 3; k <= n - 1; ++k) {
    v(k) = spline_offdiagonal(lev, k - 1);
    q(k) = v(k) / u(k - 1);
    u(k) = spline_diagonal(lev, k) - v(k) * q(k);
  }
}

void mark_natural_rows(const Axis& axis, Real x) {
  const Index j = find_interval_sorted(axis.n, Vec1<const Real>(axis.lev), x);
  if (j == 0) return;
  axis.row_slot[j - 1] = 0;
  axis.row_slot[j] = 0;
}

Index number_natural_rows(Axis& axis) {
  Index count = 0;
  for (Index k = 0; k < axis.n; ++k) {
    if (axis.row_slot[k] >= 0) axis.row_slot[k] = count++;
  }
  return count;
}

void solve_natural_rows(Axis& axis) {
  const Index n = axis.n;
  const Vec1<const Real> lev(axis.lev);
  const Vec1<const Real> u(axis.u), v(axis.v), q(axis.q);
  const Vec1<Real> col(axis.column);
  for (Index i = 1; i <= n; ++i) {
    // Column i of S: the right-hand sides for the unit data at level i.
    for (Index k = 1; k <= n; ++k) col(k) = 0.0;
    if (i + 1 <= n - 1) col(i + 1) = spline_rhs(lev, i + 1).left;
    if (i >= 2 && i <= n - 1) col(i) = spline_rhs(lev, i).centre;
    if (i - 1 >= 2) col(i - 1) = spline_rhs(lev, i - 1).right;
    col(2) = col(2) / u(2);
    for (Index k = 3; k <= n - 1; ++k) col(k) = (col(k) - v(k) * col(k - 1)) / u(k);
    for (Index k = n - 2; k >= 2; --k) col(k) = col(k) - q(k + 1) * col(k + 1);
    for (Index k = 1; k <= n; ++k) {
      const Index slot = axis.row_slot[k - 1];
      if (slot >= 0) axis.rows[slot * n + (i - 1)] = col(k);
    }
  }
}

AxisSupport axis_weights(Axis& axis, Real x) {
  switch (axis.method) {
    case AxisMethod::linear:
      return linear_weights(axis, x);
    case AxisMethod::cubic:
      return cubic_weights(axis, x);
    case AxisMethod::natural:
      return natural_weights(axis, x);
    case AxisMethod::cubic_double:
      return double_hermite_weights(axis, x);
  }
  return AxisSupport{0, 0, axis.weights};
}

bool weighs_in_groups(const Axis& axis) {
  return axis.method == AxisMethod::cubic && axis.n >= 3 && axis.window_ready;
}

void cubic_weights_group(Axis& axis, const Real* x, int count, AxisSupport* out) {
  Index j[window_group] = {}, lo[window_group] = {}, hi[window_group] = {};
  HermitePart part[window_group] = {};
  WindowBuffers buffers[window_group] = {};
  bool done[window_group] = {};
  int placed = 0;
  int lane_of[window_group] = {};
  for (int p = 0; p < count; ++p) {
    const Index jp = cubic_place(axis, x[p], &part[placed]);
    if (jp == 0) {
      out[p] = AxisSupport{0, 0, axis.weights};
      lane_of[p] = -1;
      continue;
    }
    j[placed] = jp;
    buffers[placed] = lane_buffers(axis, placed);
    lane_of[p] = placed++;
  }
  cubic_window_group(axis, placed, j, part, buffers, lo, hi, done);
  for (int p = 0; p < count; ++p) {
    const int lane = lane_of[p];
    if (lane < 0) continue;
    if (done[lane]) {
      out[p] = cubic_support(axis, buffers[lane].weights, lo[lane], hi[lane]);
      continue;
    }
    // A longer window: the point alone, then its weights into its lane.
    const AxisSupport alone = cubic_weights(axis, x[p]);
    Real* mine = buffers[lane].weights;
    for (Index m = 0; m < alone.count; ++m) mine[m] = alone.weights[m];
    out[p] = AxisSupport{alone.first, alone.count, mine};
  }
}

}  // namespace tavik::grid
