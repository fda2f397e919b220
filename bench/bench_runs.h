// The two measurements every scattered-data benchmark makes, for any model
// with fit() (returning its status), a coef array and value(const double*):
// a whole fit, reported per node, and evaluation at fixed uniform points,
// reported per point.
#ifndef TAVIK_BENCH_RUNS_H
#define TAVIK_BENCH_RUNS_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"

namespace bench_runs {

// Items per second, and its inverse as "per_item" (time per node or point).
inline void per_item(benchmark::State& state, std::int64_t items) {
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(state.iterations() * items),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetComplexityN(state.range(0));
}

template <class Model>
void fit(benchmark::State& state, Model& model) {
  for (auto _ : state) {
    if (model.fit() != 0) state.SkipWithError("fit failed");
    benchmark::DoNotOptimize(model.coef.data());
  }
  per_item(state, state.range(0));
}

template <class Model>
void evaluate(benchmark::State& state, Model& model, int m, int n_points) {
  if (model.fit() != 0) {
    state.SkipWithError("fit failed");
    return;
  }
  const std::vector<double> q =
      bench_data::points(m, n_points, bench_data::Layout::kUniform, 7u);
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < n_points; ++i) sum += model.value(&q[static_cast<std::size_t>(m) * i]);
    benchmark::DoNotOptimize(sum);
  }
  per_item(state, n_points);
}

}  // namespace bench_runs

#endif  // TAVIK_BENCH_RUNS_H
