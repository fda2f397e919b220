// Windowed cubic weights (see the header). 1-based indices throughout; the
// axis arrays are used only at the levels a point's window covers.
#include "grid/cubic_window.h"

#include <cmath>

#include "grid/levels.h"

namespace tavik::grid {

namespace {

// Relative slack of every bound factor: above the at most four roundings
// (4.4e-16 in all) that one factor covers, small enough that the two runs
// of the backward substitution meet after two or three steps.
constexpr Real slack = 1e-15;
// Absolute slack, for values near the underflow threshold.
constexpr Real tiny = 1e-290;
// Bracket values below this are too close to underflow for the relative
// bounds: such a point takes the full solve.
constexpr Real smallest_bracket = 1e-250;
constexpr Index first_window = 16;
// Points weighed together take a longer first window: one of them that
// needs a second attempt costs more than the longer eliminations.
constexpr Index group_window = 19;

// Weight i: the Hermite part plus node i's right-hand side dotted with z,
// then the cut-off. Rows i - 2 and i + 2 of that right-hand side are exact
// zeros; with finite z their products would leave the weight's bits
// unchanged, so only rows i - 1..i + 1 are read.
inline __attribute__((always_inline)) Real window_weight(const Axis& axis, Vec1<const Real> z,
                                                         Index i, Index j,
                                                         const HermitePart& part) {
  const Real* b = axis.rhs + 5 * (i - 1);  // rows i-2..i+2
  if (i > 1 && i < axis.n && i != j && i != j + 1) {
    // Away from the ends and the interval: no Hermite part, three rows.
    Real w = 0.0 + b[1] * z(i - 1);
    w = w + b[2] * z(i);
    w = w + b[3] * z(i + 1);
    return std::fabs(w) <= slope_weight_cutoff ? 0.0 : w;
  }
  Real w = i == j ? part.weight_left : (i == j + 1 ? part.weight_right : 0.0);
  const Index lo = i - 1 >= 1 ? i - 1 : 1;
  const Index hi = i + 1 <= axis.n ? i + 1 : axis.n;
  for (Index k = lo; k <= hi; ++k) w = w + b[k - (i - 2)] * z(k);
  if (std::fabs(w) <= slope_weight_cutoff) w = 0.0;
  return w;
}

// Below this bound on the slopes |z| that a weight reads, the weight is cut
// to zero: it is at most three right-hand-side entries (each at most
// rhs_max) times such slopes, up to a few roundings.
inline Real negligible_limit(const Axis& axis) {
  return slope_weight_cutoff / (3.0 * axis.rhs_max) * (1.0 - 1e-9) - 2.0 * tiny;
}

inline Real larger(Real a, Real b) { return a < b ? b : a; }

inline bool same_double(Real a, Real b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// Forward elimination of c (zero outside j, j + 1), the same operations as
// over all levels; below j it gives +0. forward_step() forms f(k), k > j + 1,
// and tells whether it is zero: then every later elimination value is a
// zero, and so is the solve there.
void forward_start(const Axis& axis, Vec1<Real> f, Index j, const HermitePart& part) {
  const Vec1<const Real> recip(axis.recip), pivot(axis.pivot);
  f(j) = j == 1 ? part.slope_left / pivot(1) : (part.slope_left - recip(j - 1) * 0.0) / pivot(j);
  f(j + 1) = (part.slope_right - recip(j) * f(j)) / pivot(j + 1);
}

inline bool forward_step(const Axis& axis, Vec1<Real> f, Index k) {
  f(k) = (0.0 - axis.recip[k - 2] * f(k - 1)) / axis.pivot[k - 1];
  return f(k) == 0.0;
}

// The backward substitution of one point from the end of its elimination
// (from `last` when it reached a zero or the last level, else from the two
// bounds at the window's end), as steps that several points can take side
// by side. bound(k) bounds |z(k')| for k' >= k.
struct Backward {
  Index j, k;        // the next level formed is k, down to j
  Real a, b;         // the two runs while they differ
  bool merged;       // a single exact run from here
  bool from_bounds;  // started from the bounds
  bool failed;       // the runs did not meet soon enough
  Index exact_from;  // z(k) exact for k <= exact_from
};

Backward backward_start(const Axis& axis, const WindowBuffers& buffers, Index j, Index end,
                        Index last, bool exact) {
  const Vec1<Real> f(buffers.f), z(buffers.z), bound(buffers.bound);
  Backward s{j, 0, 0.0, 0.0, true, !exact, false, 0};
  if (exact) {
    z(last) = f(last);
    bound(last) = std::fabs(z(last));
    s.exact_from = last;
    s.k = last - 1;
    return s;
  }
  const Real at_end = f(end);
  const Real magnitude = std::fabs(at_end);
  if (!(magnitude >= smallest_bracket)) {
    s.failed = true;
    return s;
  }
  const Real widen = magnitude * slack + tiny;
  Real a = at_end * axis.tail_lo[end - 1];
  Real b = at_end * axis.tail_hi[end - 1];
  if (b < a) {
    const Real t = a;
    a = b;
    b = t;
  }
  s.a = a - widen;
  s.b = b + widen;
  bound(end) = magnitude * axis.tail_max[end - 1] * (1.0 + slack) + tiny;
  s.merged = false;
  s.k = end - 1;
  return s;
}

// Forms level s.k; false once the point has no step left.
inline bool backward_step(const Axis& axis, const WindowBuffers& buffers, Backward& s) {
  if (s.failed || s.k < s.j) return false;
  const Index k = s.k;
  const Real l = axis.multiplier[k - 1];
  const Vec1<Real> f(buffers.f), z(buffers.z), bound(buffers.bound);
  if (s.merged) {
    z(k) = f(k) - l * z(k + 1);
    bound(k) = larger(std::fabs(z(k)), bound(k + 1));
  } else {
    const Real na = f(k) - l * s.a;
    const Real nb = f(k) - l * s.b;
    if (same_double(na, nb)) {
      z(k) = na;
      bound(k) = larger(std::fabs(na), bound(k + 1));
      s.exact_from = k;
      s.merged = true;
      // weights j and j + 1 need z(j + 2) exact
      if (k < s.j + 2) s.failed = true;
    } else {
      bound(k) = larger(larger(std::fabs(na), std::fabs(nb)), bound(k + 1));
      s.a = na;
      s.b = nb;
      if (k == s.j) s.failed = true;
    }
  }
  --s.k;
  return !s.failed && s.k >= s.j;
}

// The weights from the solve down to j (exact up to exact_from). Writes
// z(lo - 1..), the weights lo..hi; false if the window is too short.
bool window_weights_from(Axis& axis, const WindowBuffers& buffers, Index j,
                         const HermitePart& part, Index exact_from, Index* lo_out,
                         Index* hi_out) {
  const Index n = axis.n;
  const Vec1<const Real> multiplier(axis.multiplier);
  const Vec1<Real> z(buffers.z), bound(buffers.bound), weights(buffers.weights);

  // Left of j the solve is 0 - l(k) z(k + 1); z(j - 1) is needed at once.
  if (j > 1) z(j - 1) = 0.0 - multiplier(j - 1) * z(j);

  const Vec1<const Real> zc(buffers.z);
  weights(j) = window_weight(axis, zc, j, j, part);
  weights(j + 1) = window_weight(axis, zc, j + 1, j, part);
  const Real limit = negligible_limit(axis);
  Index hi = j + 1;
  while (hi < n && bound(hi) > limit) {
    ++hi;
    if (hi + 1 <= n && hi + 1 > exact_from) return false;
    weights(hi) = window_weight(axis, zc, hi, j, part);
  }
  Index lo = j;
  // |z(k')| for all k' <= k is at most |z(k)| left_max(k) (plus tiny).
  while (lo > 1 && std::fabs(z(lo)) * axis.left_max[lo - 1] * (1.0 + 2.0 * slack) > limit) {
    --lo;
    if (lo > 1) z(lo - 1) = 0.0 - multiplier(lo - 1) * z(lo);
    weights(lo) = window_weight(axis, zc, lo, j, part);
  }
  *lo_out = lo;
  *hi_out = hi;
  return true;
}

// The rest of an attempt whose elimination reached `last`.
bool window_finish(Axis& axis, const WindowBuffers& buffers, Index j, const HermitePart& part,
                   Index end, Index last, bool exact, Index* lo, Index* hi) {
  Backward s = backward_start(axis, buffers, j, end, last, exact);
  while (backward_step(axis, buffers, s)) {
  }
  return !s.failed && window_weights_from(axis, buffers, j, part, s.exact_from, lo, hi);
}

// One attempt with the elimination carried to level `end` (end <= n).
bool window_attempt(Axis& axis, const WindowBuffers& buffers, Index j, const HermitePart& part,
                    Index end, Index* lo, Index* hi) {
  const Vec1<Real> f(buffers.f);
  forward_start(axis, f, j, part);
  Index last = end;  // z is exact from here down; zero beyond when last < n
  bool exact = end == axis.n;
  for (Index k = j + 2; k <= end; ++k) {
    if (forward_step(axis, f, k)) {
      last = k;
      exact = true;
      break;
    }
  }
  return window_finish(axis, buffers, j, part, end, last, exact, lo, hi);
}

}  // namespace

void prepare_cubic_window(Axis& axis) {
  const Index n = axis.n;
  axis.window_ready = false;
  if (n < 3) return;
  const Vec1<const Real> recip(axis.recip), pivot(axis.pivot), multiplier(axis.multiplier);
  for (Index k = 1; k <= n; ++k) {
    if (!(pivot(k) > 0.0)) return;
    if (k < n && !(recip(k) > 0.0 && multiplier(k) > 0.0)) return;
  }
  const Vec1<Real> lo(axis.tail_lo), hi(axis.tail_hi), top(axis.tail_max), left(axis.left_max);
  // z(k) = zfwd(k) (1 + l(k) q(k) z(k + 1) / zfwd(k + 1)), q(k) = r(k) / p(k + 1)
  // the decay of the elimination from k to k + 1; z(n) = zfwd(n).
  lo(n) = 1.0;
  hi(n) = 1.0;
  top(n) = 1.0;
  for (Index k = n - 1; k >= 1; --k) {
    const Real q = recip(k) / pivot(k + 1);
    const Real a = multiplier(k) * q;
    lo(k) = (1.0 + a * (1.0 - slack) * lo(k + 1)) * (1.0 - slack);
    hi(k) = (1.0 + a * (1.0 + slack) * hi(k + 1)) * (1.0 + slack);
    top(k) = larger(hi(k), q * (1.0 + slack) * top(k + 1));
    if (!std::isfinite(hi(k)) || !std::isfinite(top(k))) return;
  }
  // Below j: |z(k - 1)| <= l(k - 1) |z(k)| up to one rounding.
  left(1) = 1.0;
  for (Index k = 2; k <= n; ++k) {
    left(k) = larger(1.0, multiplier(k - 1) * (1.0 + slack) * left(k - 1));
    if (!std::isfinite(left(k))) return;
  }
  axis.window_ready = true;
}

bool cubic_window_weights(Axis& axis, const WindowBuffers& buffers, Index j,
                          const HermitePart& part, Index* lo, Index* hi) {
  if (!axis.window_ready) return false;
  const Index n = axis.n;
  for (Index window = first_window;; window *= 2) {
    const Index end = j + window < n ? j + window : n;
    if (window_attempt(axis, buffers, j, part, end, lo, hi)) return true;
    if (end == n) return false;
  }
}

void cubic_window_group(Axis& axis, int count, const Index* j, const HermitePart* part,
                        const WindowBuffers* buffers, Index* lo, Index* hi, bool* done) {
  const Index n = axis.n;
  Index end[window_group], last[window_group];
  bool exact[window_group], running[window_group];
  for (int p = 0; p < count; ++p) {
    end[p] = j[p] + group_window < n ? j[p] + group_window : n;
    last[p] = end[p];
    exact[p] = end[p] == n;
    running[p] = true;
    forward_start(axis, Vec1<Real>(buffers[p].f), j[p], part[p]);
  }
  // The eliminations side by side: their divisions do not wait on each other.
  for (Index step = 2; step <= group_window; ++step) {
    for (int p = 0; p < count; ++p) {
      const Index k = j[p] + step;
      if (!running[p] || k > end[p]) continue;
      if (forward_step(axis, Vec1<Real>(buffers[p].f), k)) {
        last[p] = k;
        exact[p] = true;
        running[p] = false;
      }
    }
  }
  // The backward substitutions side by side, then the weights.
  Backward back[window_group];
  for (int p = 0; p < count; ++p) {
    back[p] = backward_start(axis, buffers[p], j[p], end[p], last[p], exact[p]);
  }
  for (bool any = true; any;) {
    any = false;
    for (int p = 0; p < count; ++p) any = backward_step(axis, buffers[p], back[p]) || any;
  }
  for (int p = 0; p < count; ++p) {
    done[p] = axis.window_ready && !back[p].failed &&
              window_weights_from(axis, buffers[p], j[p], part[p], back[p].exact_from, &lo[p],
                                  &hi[p]);
  }
}

}  // namespace tavik::grid
