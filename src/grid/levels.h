// Helpers shared by the one-dimensional weight routines: rounding to single
// precision and the search for the interval of a point among increasing
// levels.
#ifndef TAVIK_GRID_LEVELS_H
#define TAVIK_GRID_LEVELS_H

#include <cmath>

#include "boundary/conventions.h"

namespace tavik::grid {

// v rounded to the nearest single-precision number (ties to even) and used
// as a double. Magnitudes that round beyond the largest float give an
// infinity of the same sign, as IEEE rounding does; the explicit test keeps
// the conversion defined for them. NaN stays NaN.
inline Real sgl(Real v) {
  constexpr Real overflow = 0x1.ffffffp127;  // largest float plus half an ulp
  if (std::fabs(v) >= overflow) return std::copysign(HUGE_VAL, v);
  return single_precision(v);
}

// Smallest j in 1..n-1 with lev(j) <= x <= lev(j+1), or 0 if there is none.
// Both comparisons are ordered, so a NaN point lies in no interval; a point
// on an interior level belongs to the interval on its left.
inline Index find_interval(Index n, Vec1<const Real> lev, Real x) {
  for (Index j = 1; j < n; ++j) {
    if (lev(j) <= x && x <= lev(j + 1)) return j;
  }
  return 0;
}

// find_interval by bisection, for strictly increasing levels (n >= 2): the
// number of levels below x, at least 1, for x in [lev(1), lev(n)]. The
// bisection steps select without branching, so that random points cost no
// mispredicted jumps.
inline Index find_interval_sorted(Index n, Vec1<const Real> lev, Real x) {
  if (!(lev(1) <= x && x <= lev(n))) return 0;
  const Real* base = lev.data();
  Index len = n;
  while (len > 1) {
    const Index half = len / 2;
    base = base[half] < x ? base + half : base;
    len -= half;
  }
  // base[0] is the first level not below x among those left: its index is
  // the count of levels below x.
  const Index below = (base - lev.data()) + (base[0] < x ? 1 : 0);
  return below > 1 ? below : 1;
}

// find_interval_sorted, first trying the interval that evenly spaced levels
// would give, then its two neighbours; scale is (n - 1) / (lev(n) - lev(1)).
// On (nearly) even levels that costs two or three comparisons instead of
// log2(n) steps; the interval is accepted only if it satisfies the search's
// own conditions, so the result is the same on any levels.
inline Index find_interval_guessed(Index n, Vec1<const Real> lev, Real x, Real scale) {
  if (!(lev(1) <= x && x <= lev(n))) return 0;
  const Real q = (x - lev(1)) * scale;
  Index g = q < static_cast<Real>(n) ? static_cast<Index>(q) + 1 : n - 1;
  if (g > n - 1) g = n - 1;
  // j is the interval when lev(j) < x (or j = 1) and x <= lev(j + 1).
  auto fits = [&](Index j) { return (j == 1 || lev(j) < x) && x <= lev(j + 1); };
  if (fits(g)) return g;
  if (g > 1 && fits(g - 1)) return g - 1;
  if (g < n - 1 && fits(g + 1)) return g + 1;
  return find_interval_sorted(n, lev, x);
}

}  // namespace tavik::grid

#endif  // TAVIK_GRID_LEVELS_H
