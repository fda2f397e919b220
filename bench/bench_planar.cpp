// Planar fit (time per node) and evaluation (time per point) on uniform and
// clustered node sets, through the exported routines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "bench_runs.h"
#include "planar/registration.h"

namespace {

using bench_data::Layout;

// Owns the arrays that fit() fills and value() reads: the constructor makes the nodes and sizes
// the storage, and fit() has to succeed before value() is called. status starts at -1, which
// bench_runs would take as a failed fit.
struct Planar {
  int n = 0, n_fit = 13, n_weight = 19, n_cell = 1, status = -1;
  std::vector<double> x, y, f, radius_sq, coef;
  std::vector<int> cell_head, node_next;
  double x_min = 0, y_min = 0, dx = 0, dy = 0, radius_max = 0;

  Planar(std::int64_t count, Layout layout) : n(static_cast<int>(count)) {
    const std::vector<double> p = bench_data::points(2, count, layout, 20261221u);
    x = bench_data::axis(p, 2, 0);
    y = bench_data::axis(p, 2, 1);
    f = bench_data::values(p, 2);
    // Has to precede the sizing of cell_head, as the grid depends on where the nodes lie. 10000
    // tight-box nodes start at 58 cells per axis and are refined to the limit floor(sqrt(4 *
    // 10000)) = 200, hence 40000 heads, unless TAVIK_BENCH_COUNT_CELLS is defined.
    n_cell = bench_data::default_cells(p, 2);
    radius_sq.resize(n);
    coef.resize(5 * static_cast<std::size_t>(n));
    cell_head.resize(static_cast<std::size_t>(n_cell) * n_cell);
    node_next.resize(n);
  }

  int fit() {
    qshep2_(&n, x.data(), y.data(), f.data(), &n_fit, &n_weight, &n_cell, cell_head.data(),
            node_next.data(), &x_min, &y_min, &dx, &dy, &radius_max, radius_sq.data(),
            coef.data(), &status);
    return status;
  }

  double value(const double* q) const {
    return qs2val_(&q[0], &q[1], &n, x.data(), y.data(), f.data(), &n_cell, cell_head.data(),
                   node_next.data(), &x_min, &y_min, &dx, &dy, &radius_max, radius_sq.data(),
                   coef.data());
  }
};

template <Layout L>
void BM_planar_fit(benchmark::State& state) {
  // Nodes are made and arrays sized outside the timed loop. range(0) has to be the node count,
  // since bench_runs::fit() divides the time by it.
  Planar p(state.range(0), L);
  bench_runs::fit(state, p);
}

template <Layout L>
void BM_planar_eval(benchmark::State& state) {
  Planar p(state.range(0), L);
  bench_runs::evaluate(state, p, 2, 5000);
}

}  // namespace

// Range() gives 1000, 10000, 100000 and 1000000; the extra 40000 is the uniform counterpart of the
// tight-box run of that size.
BENCHMARK(BM_planar_fit<Layout::kUniform>)
    ->RangeMultiplier(10)->Range(1000, 1000000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_planar_fit<Layout::kClustered>)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
// 99 % of the nodes in one cell.
BENCHMARK(BM_planar_fit<Layout::kTightBox>)
    ->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_planar_eval<Layout::kUniform>)
    ->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_planar_eval<Layout::kClustered>)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
