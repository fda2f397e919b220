// Parameters of the floating-point arithmetic, found by computing with it:
// the base, the number of base digits of the significand, whether addition
// rounds (and does so to nearest, ties to even), the relative rounding unit,
// and the exponent range with the smallest normalized and the largest
// finite number. Exponents are those of the form x = 0.d1 d2 ... dt * base^e
// with d1 != 0, so that for IEEE double precision e runs from -1021 to 1024.
//
// Every quantity is computed in double arithmetic; each intermediate result
// is stored through a volatile variable so that it is rounded to double and
// never evaluated at compile time. Every loop stops after a fixed number of
// steps, far more than any base of at least 2 needs to overflow or underflow
// a double, so nonsensical arguments give nonsensical but finite work.
#ifndef TAVIK_BOUNDARY_MACHINE_H
#define TAVIK_BOUNDARY_MACHINE_H

#include "boundary/conventions.h"

namespace tavik::machine {

struct Arithmetic {
  Int base = 0;
  Int digits = 0;               // base digits of the significand
  bool rounds = false;          // addition rounds rather than chops
  bool ieee_rounding = false;   // it rounds to nearest, ties to even
};

struct Parameters {
  Arithmetic arithmetic;
  Real eps = 0;    // base^(1 - digits), halved when addition rounds
  Int emin = 0;    // smallest exponent of a normalized number
  Real rmin = 0;   // base^(emin - 1), the smallest normalized number
  Int emax = 0;    // largest exponent
  Real rmax = 0;   // (1 - base^-digits) * base^emax, the largest number
};

struct OverflowLimits {
  Int emax = 0;
  Real rmax = 0;
};

// Base, digits and rounding of double arithmetic.
Arithmetic arithmetic();

// All the parameters of double arithmetic.
Parameters parameters();

// The exponent e of start (as start = m * base^e, 1/base <= |m| < 1) less
// the number of times start can be divided by base, one division after the
// other, before a quotient is zero or no longer gives back the previous
// value when multiplied by base: for a start with a full significand, the
// smallest exponent before underflow loses digits. Zero, NaN or a base
// below 2 give no division.
Int underflow_exponent(Real start, Int base);

// emax and rmax of an arithmetic with the given base, digits and smallest
// exponent emin, whose exponent field holds emin to emax in 2^w values, w
// the smallest width with 2^(w-1) >= 3 - emin; an IEEE arithmetic keeps two
// of those values (zero and subnormals, infinity and NaN) and any other one
// (zero). rmax is computed in double arithmetic and is infinite when that
// number exceeds the double range.
OverflowLimits overflow_limits(Int base, Int digits, Int emin, bool ieee);

}  // namespace tavik::machine

#endif  // TAVIK_BOUNDARY_MACHINE_H
