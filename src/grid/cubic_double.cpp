// Double-precision cubic spline (see the header). 1-based indices; u are the
// mapped levels, h(k) = u(k+1) - u(k), r(k) = 1 / h(k). The slope system
// T m = R y: row 1 r(1) m(1) + r(1) m(2) = 2 r(1)^2 (y(2) - y(1)), rows
// 2..n-1 r(k-1) m(k-1) + 2 (r(k-1) + r(k)) m(k) + r(k) m(k+1) =
// 3 (r(k-1)^2 (y(k) - y(k-1)) + r(k)^2 (y(k+1) - y(k))), row n mirroring row
// 1; with n = 2 both slopes are the slope of the line.
#include "grid/cubic_double.h"

#include <cmath>

#include "grid/levels.h"
#include "grid/tensor_eval.h"

namespace tavik::grid {

namespace {

// Diagonal D(k) of T; its off-diagonal E(k) is r(k).
Real diagonal(Vec1<const Real> r, Index n, Index k) {
  if (k == 1) return r(1);
  if (k == n) return r(n - 1);
  return 2.0 * (r(k - 1) + r(k));
}

// Row k of R y.
Real rhs_row(Vec1<const Real> r, Index n, const Real* y, Index stride, Index k) {
  auto at = [&](Index i) { return y[(i - 1) * stride]; };
  if (k == 1) return 2.0 * (r(1) * r(1)) * (at(2) - at(1));
  if (k == n) return 2.0 * (r(n - 1) * r(n - 1)) * (at(n) - at(n - 1));
  return 3.0 * ((r(k - 1) * r(k - 1)) * (at(k) - at(k - 1)) + (r(k) * r(k)) * (at(k + 1) - at(k)));
}

// Solves T z = z in place with the stored factors.
void solve(const Axis& axis, Vec1<Real> z) {
  const Index n = axis.n;
  const Vec1<const Real> r(axis.recip), pivot(axis.pivot), multiplier(axis.multiplier);
  z(1) = z(1) / pivot(1);
  for (Index k = 2; k <= n; ++k) z(k) = (z(k) - r(k - 1) * z(k - 1)) / pivot(k);
  for (Index k = n - 1; k >= 1; --k) z(k) = z(k) - multiplier(k) * z(k + 1);
}

// Interval j of the mapped point u with its local coordinates s (0 at u(j))
// and 1 - s, each formed from its own end; j = 0 outside.
struct Place {
  Index j;
  Real width, s, d;
};

Place place(const Axis& axis, Real x) {
  const Vec1<const Real> u(axis.scaled);
  const Real p = (x - axis.centre) / axis.half;
  const Index j = find_interval_guessed(axis.n, u, p, axis.guess_scale);
  if (j == 0) return Place{0, 0.0, 0.0, 0.0};
  const Real width = u(j + 1) - u(j);
  return Place{j, width, (p - u(j)) / width, (u(j + 1) - p) / width};
}

// Weights of the values and slopes at both ends: value = a0 y(j) + b0 m(j) +
// a1 y(j+1) + b1 m(j+1), in mapped units (derivative: per mapped unit).
struct Hermite {
  Real a0, b0, a1, b1;
};

Hermite hermite(const Place& at, Int deriv) {
  const Real s = at.s, d = at.d, h = at.width;
  if (deriv > 0) {
    return Hermite{-6.0 * s * d / h, d * (d - 2.0 * s), 6.0 * s * d / h, s * (s - 2.0 * d)};
  }
  return Hermite{d * d * (3.0 - 2.0 * d), h * s * d * d, s * s * (3.0 - 2.0 * s),
                 -(h * s * s * d)};
}

}  // namespace

bool prepare_double_axis(Axis& axis) {
  const Index n = axis.n;
  if (!map_levels(axis)) return false;
  const Vec1<const Real> u(axis.scaled);
  const Vec1<Real> r(axis.recip), pivot(axis.pivot), multiplier(axis.multiplier);
  bool finite = true;
  for (Index k = 1; k < n; ++k) {
    r(k) = 1.0 / (u(k + 1) - u(k));
    finite = finite && std::isfinite(r(k) * r(k));
  }
  if (n == 2) return finite;
  const Vec1<const Real> rc(axis.recip);
  pivot(1) = diagonal(rc, n, 1);
  for (Index k = 2; k <= n; ++k) {
    multiplier(k - 1) = r(k - 1) / pivot(k - 1);
    pivot(k) = diagonal(rc, n, k) - multiplier(k - 1) * r(k - 1);
    finite = finite && std::isfinite(pivot(k)) && pivot(k) != 0.0 &&
             std::isfinite(multiplier(k - 1));
  }
  return finite;
}

void double_slopes(const Axis& axis, const Real* y, Index stride, Real* m, Index stride_m,
                   Real* work) {
  const Index n = axis.n;
  const Vec1<const Real> r(axis.recip);
  if (n == 2) {
    const Real slope = (y[stride] - y[0]) * r(1);
    m[0] = slope;
    m[stride_m] = slope;
    return;
  }
  const Vec1<Real> z(work);
  for (Index k = 1; k <= n; ++k) z(k) = rhs_row(r, n, y, stride, k);
  solve(axis, z);
  for (Index k = 1; k <= n; ++k) m[(k - 1) * stride_m] = z(k);
}

namespace {

// double_slopes for `lines` lines side by side, line b starting at y + b and
// its slopes at m + b (the lines adjacent in memory): the same operations on
// each line, taken level by level so that the lines share every pass over
// memory. work holds n * lines doubles.
void double_slopes_lines(const Axis& axis, const Real* y, Index stride, Real* m,
                         Index stride_m, Index lines, Real* work) {
  const Index n = axis.n;
  const Vec1<const Real> r(axis.recip), pivot(axis.pivot), multiplier(axis.multiplier);
  if (n == 2) {
    for (Index b = 0; b < lines; ++b) double_slopes(axis, y + b, stride, m + b, stride_m, work);
    return;
  }
  auto z = [&](Index k) -> Real* { return work + (k - 1) * lines; };
  for (Index b = 0; b < lines; ++b) z(1)[b] = rhs_row(r, n, y + b, stride, 1);
  for (Index k = 2; k < n; ++k) {
    // rhs_row(k) written out, the same operations
    Real* zk = z(k);
    const Real left = r(k - 1) * r(k - 1), right = r(k) * r(k);
    const Real* yk = y + (k - 1) * stride;
    for (Index b = 0; b < lines; ++b) {
      zk[b] = 3.0 * (left * (yk[b] - yk[b - stride]) + right * (yk[b + stride] - yk[b]));
    }
  }
  for (Index b = 0; b < lines; ++b) z(n)[b] = rhs_row(r, n, y + b, stride, n);
  for (Index b = 0; b < lines; ++b) z(1)[b] = z(1)[b] / pivot(1);
  for (Index k = 2; k <= n; ++k) {
    Real* zk = z(k);
    const Real* zp = z(k - 1);
    for (Index b = 0; b < lines; ++b) zk[b] = (zk[b] - r(k - 1) * zp[b]) / pivot(k);
  }
  for (Index k = n - 1; k >= 1; --k) {
    Real* zk = z(k);
    const Real* zn = z(k + 1);
    for (Index b = 0; b < lines; ++b) zk[b] = zk[b] - multiplier(k) * zn[b];
  }
  for (Index k = 1; k <= n; ++k) {
    const Real* zk = z(k);
    Real* out = m + (k - 1) * stride_m;
    for (Index b = 0; b < lines; ++b) out[b] = zk[b];
  }
}

}  // namespace

AxisSupport double_hermite_weights(Axis& axis, Real x) {
  const Place at = place(axis, x);
  if (at.j == 0) return AxisSupport{0, 0, axis.weights};
  const Hermite w = hermite(at, axis.deriv);
  Real* out = axis.weights;
  out[0] = w.a0;
  out[1] = w.b0;
  out[2] = w.a1;
  out[3] = w.b1;
  if (axis.deriv > 0) {
    for (int k = 0; k < 4; ++k) out[k] = out[k] / axis.half;
  }
  return AxisSupport{2 * (at.j - 1), 4, axis.weights};
}

AxisSupport double_cardinal_weights(Axis& axis, Real x) {
  const Index n = axis.n;
  const Place at = place(axis, x);
  if (at.j == 0) return AxisSupport{0, 0, axis.weights};
  const Index j = at.j;
  const Hermite w = hermite(at, axis.deriv);
  const Vec1<const Real> r(axis.recip);
  const Vec1<Real> weights(axis.weights);
  for (Index i = 1; i <= n; ++i) weights(i) = 0.0;
  weights(j) = w.a0;
  weights(j + 1) = w.a1;
  if (n == 2) {
    // Both slopes are (y(2) - y(1)) r(1).
    const Real slopes = (w.b0 + w.b1) * r(1);
    weights(1) = weights(1) - slopes;
    weights(2) = weights(2) + slopes;
  } else {
    // z = T^-1 c with c the slope coefficients; T is symmetric, so the
    // weight of level i is z dotted with column i of R.
    const Vec1<Real> z(axis.z);
    for (Index k = 1; k <= n; ++k) z(k) = 0.0;
    z(j) = w.b0;
    z(j + 1) = w.b1;
    solve(axis, z);
    for (Index i = 1; i <= n; ++i) {
      Real sum = 0.0;
      if (i == 1 || i == 2) {
        const Real e = 2.0 * (r(1) * r(1));
        sum += (i == 1 ? -e : e) * z(1);
      }
      if (i == n || i == n - 1) {
        const Real e = 2.0 * (r(n - 1) * r(n - 1));
        sum += (i == n ? e : -e) * z(n);
      }
      for (Index k = i - 1; k <= i + 1; ++k) {
        if (k < 2 || k > n - 1) continue;
        const Real left = 3.0 * (r(k - 1) * r(k - 1));
        const Real right = 3.0 * (r(k) * r(k));
        const Real coef = k == i ? left - right : (k == i + 1 ? -left : right);
        sum += coef * z(k);
      }
      weights(i) = weights(i) + sum;
    }
  }
  if (axis.deriv > 0) {
    for (Index i = 1; i <= n; ++i) weights(i) = weights(i) / axis.half;
  }
  return AxisSupport{0, n, axis.weights};
}

Index hermite_grid_size(const Axis* axes, int d, Index limit) {
  Index size = 1;
  for (int t = 0; t < d; ++t) {
    if (size > limit / (2 * axes[t].n)) return -1;
    size *= 2 * axes[t].n;
  }
  return size;
}

void build_hermite_grid(const Axis* axes, int d, const Real* values, const Index* n_star,
                        Real* hermite, const Index* hermite_star, Real* work) {
  // The values at the even positions, grid order.
  Index index[max_grid_dims] = {0};
  for (Index v = 0; v < n_star[d]; ++v) {
    Index at = 0;
    for (int t = 0; t < d; ++t) at += 2 * index[t] * hermite_star[t];
    hermite[at] = values[v];
    for (int t = 0; t < d; ++t) {
      if (++index[t] < axes[t].n) break;
      index[t] = 0;
    }
  }
  // Slopes along dimension t of every line whose entries in the dimensions
  // before t are any (already with their slopes) and after t are values.
  // For t > 0 the lines at consecutive entries of the first dimension are
  // adjacent in memory and are solved together, hermite_lines at a time.
  for (int t = 0; t < d; ++t) {
    const Index step = hermite_star[t];
    const Index first_extent = t > 0 ? 2 * axes[0].n : 1;
    for (int s = 0; s < d; ++s) index[s] = 0;
    for (;;) {
      Index at = 0;
      for (int s = 0; s < d; ++s) at += index[s] * hermite_star[s];
      if (t == 0) {
        double_slopes(axes[t], hermite + at, 2 * step, hermite + at + step, 2 * step, work);
      } else {
        for (Index b = 0; b < first_extent; b += hermite_lines) {
          const Index lines = first_extent - b < hermite_lines ? first_extent - b : hermite_lines;
          double_slopes_lines(axes[t], hermite + at + b, 2 * step, hermite + at + b + step,
                              2 * step, lines, work);
        }
      }
      int s = t > 0 ? 1 : 0;
      for (; s < d; ++s) {
        if (s == t) continue;
        const Index inc = s < t ? 1 : 2;
        index[s] += inc;
        if (index[s] < 2 * axes[s].n) break;
        index[s] = 0;
      }
      if (s == d) break;
    }
  }
}

}  // namespace tavik::grid
