// Parameters of the floating-point arithmetic (see machine.h) and the
// exported routines dlamc1_, dlamc2_, dlamc4_ and dlamc5_ that return them
// through Fortran-style arguments (logicals as 4-byte integers, 1 for true).
#include "boundary/machine.h"

#include <cmath>
#include <limits>

#include "boundary/blas.h"
#include "boundary/export.h"

namespace tavik::machine {
namespace {

// Bound on the steps of every loop: dividing or multiplying a double by a
// base of at least 2 underflows or overflows within 1100 steps.
constexpr Int max_steps = 4096;

// x rounded to a double and hidden from the optimizer.
Real stored(Real x) {
  volatile Real v = x;
  return v;
}

// base^-count by repeated division (stops early at zero).
Real inverse_power(Real base, Index count) {
  Real u = stored(1.0);
  for (Index i = 0; i < count && i < max_steps && u != 0; ++i) u = stored(u / base);
  return u;
}

// A small whole number held in a double, as an integer (0 if it is not one).
Int whole_number(Real x) {
  if (!(std::fabs(x) <= 1e9)) return 0;
  return static_cast<Int>(x);
}

Int saturate(Index v) {
  if (v > std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
  if (v < std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
  return static_cast<Int>(v);
}

}  // namespace

Arithmetic arithmetic() {
  Arithmetic out;
  const Real one = stored(1.0);

  // The first power of two a at which a + 1 is no longer representable.
  Real a = one;
  Real c = one;
  for (Int i = 0; i < max_steps && c == one; ++i) {
    a = stored(a + a);
    c = stored(stored(a + one) - a);
  }
  // The base is the gap between a and the next number above it.
  Real b = one;
  c = stored(a + b);
  for (Int i = 0; i < max_steps && c == a; ++i) {
    b = stored(b + one);
    c = stored(a + b);
  }
  out.base = whole_number(stored(c - a));
  const Real base = out.base;

  // digits: the first power base^t at which base^t + 1 is not representable.
  a = one;
  c = one;
  while (c == one && out.digits < max_steps) {
    ++out.digits;
    a = stored(a * base);
    c = stored(stored(a + one) - a);
  }

  // At a = base^t the numbers are spaced base apart. A rounding addition
  // takes a + (base/2 + base/100) up and a + (base/2 - base/100) down; a
  // chopping one takes both down.
  const Real half = stored(base / 2);
  const Real hundredth = stored(base / 100);
  out.rounds = stored(a + stored(half + hundredth)) != a &&
               stored(a + stored(half - hundredth)) == a;
  // a + base/2 lies halfway between a (even last digit) and a + base (odd);
  // a + base + base/2 between a + base and a + 2 base. Ties to even take the
  // first down and the second up.
  const Real next = stored(a + base);
  out.ieee_rounding = out.rounds && stored(a + half) == a && stored(next + half) != next;
  return out;
}

Int underflow_exponent(Real start, Int base) {
  const Real b = base;
  // Exponent of start.
  Index exponent = 0;
  Real s = stored(std::fabs(start));
  for (Int i = 0; i < max_steps && s >= 1; ++i) {
    s = stored(s / b);
    ++exponent;
  }
  for (Int i = 0; i < max_steps && s != 0 && stored(s * b) < 1; ++i) {
    s = stored(s * b);
    --exponent;
  }
  // Exact divisions.
  Index divisions = 0;
  Real a = stored(start);
  if (base >= 2) {
    for (; divisions < max_steps; ++divisions) {
      const Real quotient = stored(a / b);
      if (quotient == 0 || stored(quotient * b) != a) break;
      a = quotient;
    }
  }
  return saturate(exponent - divisions);
}

OverflowLimits overflow_limits(Int base, Int digits, Int emin, bool ieee) {
  OverflowLimits out;
  const Index needed = Index{3} - emin;
  Index half_values = 1;  // 2^(w-1)
  while (half_values < needed) half_values *= 2;
  const Index values = 2 * half_values;
  out.emax = saturate(Index{emin} + values - (ieee ? 3 : 2));

  // (1 - base^-digits) * base^emax: the significand with all digits at
  // base - 1, scaled one factor of base at a time.
  const Real b = base;
  Real r = stored(1.0 - inverse_power(b, digits));
  if (out.emax >= 0) {
    for (Index i = 0; i < out.emax && i < max_steps && std::isfinite(r); ++i) r = stored(r * b);
  } else {
    for (Index i = 0; i < -Index{out.emax} && i < max_steps && r != 0; ++i) r = stored(r / b);
  }
  out.rmax = r;
  return out;
}

Parameters parameters() {
  Parameters out;
  out.arithmetic = arithmetic();
  const Arithmetic& ar = out.arithmetic;
  const Real b = ar.base;

  const Real ulp_of_one = inverse_power(b, Index{ar.digits} - 1);  // base^(1 - t)
  out.eps = ar.rounds ? stored(ulp_of_one / 2) : ulp_of_one;

  // 1 + base^(1-t) has a full significand: it loses a digit as soon as a
  // quotient leaves the normalized range.
  out.emin = underflow_exponent(stored(1.0 + ulp_of_one), ar.base);
  out.rmin = inverse_power(b, Index{1} - out.emin);

  // Gradual underflow: the number below rmin is still there.
  const Real below = stored(out.rmin / b);
  const bool gradual = below != 0 && stored(below * b) == out.rmin;
  const OverflowLimits limits =
      overflow_limits(ar.base, ar.digits, out.emin, ar.ieee_rounding && gradual);
  out.emax = limits.emax;
  out.rmax = limits.rmax;
  return out;
}

}  // namespace tavik::machine

TAVIK_EXPORT void dlamc1_(int* beta, int* t, int* rnd, int* ieee1) {
  const tavik::machine::Arithmetic ar = tavik::machine::arithmetic();
  *beta = ar.base;
  *t = ar.digits;
  *rnd = ar.rounds ? 1 : 0;
  *ieee1 = ar.ieee_rounding ? 1 : 0;
}

TAVIK_EXPORT void dlamc2_(int* beta, int* t, int* rnd, double* eps, int* emin, double* rmin,
                          int* emax, double* rmax) {
  const tavik::machine::Parameters p = tavik::machine::parameters();
  *beta = p.arithmetic.base;
  *t = p.arithmetic.digits;
  *rnd = p.arithmetic.rounds ? 1 : 0;
  *eps = p.eps;
  *emin = p.emin;
  *rmin = p.rmin;
  *emax = p.emax;
  *rmax = p.rmax;
}

TAVIK_EXPORT void dlamc4_(int* emin, const double* start, const int* base) {
  *emin = tavik::machine::underflow_exponent(*start, *base);
}

TAVIK_EXPORT void dlamc5_(const int* beta, const int* p, const int* emin, const int* ieee,
                          int* emax, double* rmax) {
  const tavik::machine::OverflowLimits limits =
      tavik::machine::overflow_limits(*beta, *p, *emin, *ieee != 0);
  *emax = limits.emax;
  *rmax = limits.rmax;
}
