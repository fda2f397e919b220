// Fuzz harness: one-dimensional weights, slope form (alterp_) and
// second-derivative form (splinterp_).
//
// Levels may be unordered, repeated or not finite, the point anything at
// all, method and deriv any integers. weights has exactly n_lev reals and
// work exactly 3 n_lev; a count below 1 comes with empty arrays, which both
// routines must then leave alone. Too few levels leave weights as the
// caller filled them; for n_lev >= 3 a point outside the levels (or NaN)
// gives n_lev zero weights.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "grid/registration.h"

using tavik_fuzz::Exact;

namespace {
constexpr int kMaxLevels = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  int method = in.count(-2, 2);
  int deriv = in.count(-2, 4);
  int n_lev = in.count(-1, kMaxLevels);
  // Larger counts need arrays of that length; only counts below 1, which
  // both routines ignore, are passed on without them.
  if (n_lev > kMaxLevels) n_lev = kMaxLevels;
  const std::int64_t n = n_lev > 0 ? n_lev : 0;

  const double scale = in.scale();
  Exact<double> lev(n);
  const bool sorted = in.flag();
  double at = in.real(scale);
  for (std::int64_t i = 0; i < n; ++i) {
    if (sorted) {
      // Increasing levels with steps of any size, the subject proper.
      const double step = in.real(scale);
      at = (i == 0) ? at : at + (step > 0 ? step : -step);
      lev[i] = at;
    } else {
      lev[i] = in.value(scale);
    }
  }
  double x_eval = in.real(scale);
  if (n > 0 && (in.byte() & 3) == 0) x_eval = lev[in.byte() % n];

  Exact<double> weights(n, -7.0), work(3 * n);
  alterp_(&method, &n_lev, lev.get(), &x_eval, &deriv, weights.get(), work.get());
  if (n <= 1) {
    for (std::int64_t i = 0; i < n; ++i) FUZZ_CHECK(weights[i] == -7.0);
  }
  if (n >= 3 && !(x_eval >= lev[0] && x_eval <= lev[n - 1])) {
    bool inside = false;  // an unordered set may still hold the point in some interval
    for (std::int64_t j = 0; j + 1 < n; ++j) inside = inside || (lev[j] <= x_eval && x_eval <= lev[j + 1]);
    if (!inside) {
      for (std::int64_t i = 0; i < n; ++i) FUZZ_CHECK(weights[i] == 0.0);
    }
  }

  Exact<double> weights2(n, -7.0);
  splinterp_(&method, &n_lev, lev.get(), &x_eval, &deriv, weights2.get());
  const std::int64_t needed = method > 0 ? 3 : 2;
  if (n < needed) {
    for (std::int64_t i = 0; i < n; ++i) FUZZ_CHECK(weights2[i] == -7.0);
  }
  return 0;
}
