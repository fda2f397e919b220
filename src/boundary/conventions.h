// Argument conventions shared by every family of exported routines.
//
// Every numerical routine takes its arguments by reference: 32-bit integers,
// IEEE doubles, or the first element of a contiguous column-major array whose
// extents are other arguments of the same call. Node indices are 1-based and
// 0 means "no node". These helpers give the internal C++ code typed, 1-based
// access to such arrays without copying, and the saturating conversions that
// keep cell indices in range whatever the coordinates are.
#ifndef TAVIK_BOUNDARY_CONVENTIONS_H
#define TAVIK_BOUNDARY_CONVENTIONS_H

#include <cmath>
#include <cstdint>
#include <limits>

namespace tavik {

using Int = std::int32_t;  // integer at the boundary
using Real = double;       // real at the boundary
using Index = std::int64_t;  // index arithmetic that must not overflow

// Int is R's integer and Real R's double; src/platform.cpp checks that the
// platform gives them the sizes and formats assumed here.

// Most entries an array at the boundary can have: R's vectors passed through
// .C are indexed by 32-bit integers. A count whose derived array size
// exceeds this cannot describe any array the caller holds, so the routines
// refuse it before touching anything.
constexpr Index kMaxEntries = 2147483647;  // 2^31 - 1

// True when `items` blocks of `per_item` entries each fit in one array:
// both counts non-negative and the product at most kMaxEntries.
constexpr bool entries_fit(Index per_item, Index items) {
  if (per_item < 0 || items < 0) return false;
  if (per_item == 0 || items == 0) return true;
  return per_item <= kMaxEntries / items;
}

// True when positions first .. first + count - 1 (1-based) all lie within an
// array the caller can pass; count <= 0 names no position and always fits.
constexpr bool positions_fit(Index first, Index count) {
  if (count <= 0) return true;
  return first >= 1 && first <= kMaxEntries - (count - 1);
}

// A constant given as a single-precision value, used exactly as a double.
constexpr Real single_precision(double v) { return static_cast<Real>(static_cast<float>(v)); }

// 1-based view of a caller-owned vector.
template <class T>
class Vec1 {
 public:
  explicit Vec1(T* base) : base_(base) {}
  T& operator()(Index i) const { return base_[i - 1]; }
  T* data() const { return base_; }

 private:
  T* base_;
};

// 1-based view of a caller-owned column-major matrix with leading dimension ld.
template <class T>
class ColMajor1 {
 public:
  ColMajor1(T* base, Index ld) : base_(base), ld_(ld) {}
  T& operator()(Index i, Index j) const { return base_[(i - 1) + (j - 1) * ld_]; }
  T* column(Index j) const { return base_ + (j - 1) * ld_; }
  Index leading_dimension() const { return ld_; }

 private:
  T* base_;
  Index ld_;
};

// trunc(q) as a 64-bit integer, saturated to +-2^40 so that adding or
// subtracting small counts never overflows; NaN gives 0. For finite q of
// moderate size this equals trunc(q) exactly.
inline Index trunc_saturated(Real q) {
  constexpr Real limit = 1099511627776.0;  // 2^40
  if (!(q == q)) return 0;
  if (q >= limit) return static_cast<Index>(limit);
  if (q <= -limit) return -static_cast<Index>(limit);
  return static_cast<Index>(q);  // truncates toward zero
}

// trunc(q) + 1 clamped to 1..n (n >= 1): the cell of a point along one axis.
inline Index cell_of(Real q, Index n) {
  Index c = trunc_saturated(q) + 1;
  if (c < 1) return 1;
  if (c > n) return n;
  return c;
}

}  // namespace tavik

#endif  // TAVIK_BOUNDARY_CONVENTIONS_H
