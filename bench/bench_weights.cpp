// One-dimensional interpolation weights: piecewise linear and cubic
// (slope form) and the spline of the second-derivative form, for 10, 100
// and 1000 levels, value and first-derivative weights.
#include <benchmark/benchmark.h>

#include <vector>

#include "grid/registration.h"

namespace {

// Input levels, evaluation points and output buffers for both benchmarks. n must be at least 1,
// since the constructor reads lev[0] and lev[n - 1].
struct Levels {
  std::vector<double> lev, weights, work, points;
  explicit Levels(int n) : lev(n), weights(n), work(3 * static_cast<std::size_t>(n)) {
    // (i * 7) % 3 cycles through 0, 1, 2, so the levels run 0, 1.25, 2.5, 3, 4.25, ...: uneven
    // steps, yet strictly increasing.
    for (int i = 0; i < n; ++i) lev[i] = i + 0.25 * ((i * 7) % 3);
    // Midpoints of 64 equal slices, so no point falls on an end level: 10 levels span 0 to 9 and
    // the points about 0.07 to 8.93.
    for (int k = 0; k < 64; ++k) points.push_back(lev[0] + (lev[n - 1] - lev[0]) * (k + 0.5) / 64);
  }
};

void BM_alterp(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const int deriv = static_cast<int>(state.range(2));
  Levels l(n);
  for (auto _ : state) {
    for (double x : l.points) {
      alterp_(&method, &n, l.lev.data(), &x, &deriv, l.weights.data(), l.work.data());
      benchmark::DoNotOptimize(l.weights.data());
    }
  }
  // One item is a whole set of n weights, so an iteration counts 64 items whatever n is.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(l.points.size()));
  state.SetComplexityN(n);
}

void BM_splinterp(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const int deriv = static_cast<int>(state.range(2));
  Levels l(n);
  for (auto _ : state) {
    for (double x : l.points) {
      splinterp_(&method, &n, l.lev.data(), &x, &deriv, l.weights.data());
      benchmark::DoNotOptimize(l.weights.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(l.points.size()));
  state.SetComplexityN(n);
}

}  // namespace

// Arguments: method (0 linear, 1 cubic), number of levels, deriv.
BENCHMARK(BM_alterp)->ArgsProduct({{0, 1}, {10, 100, 1000}, {0, 1}});
// The one-value method list keeps n and deriv at range(1) and range(2); 1 * 3 * 2 = 6 runs.
BENCHMARK(BM_splinterp)->ArgsProduct({{1}, {10, 100, 1000}, {0, 1}});
