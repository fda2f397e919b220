// Trivariate fit (time per node) and evaluation (time per point) on uniform
// and clustered node sets, through the exported routines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "bench_runs.h"
#include "trivariate/registration.h"

namespace {

using bench_data::Layout;

struct Trivariate {
  int n = 0, n_fit = 17, n_weight = 32, n_cell = 1, status = -1;
  std::vector<double> x, y, z, f, radius_sq, coef;
  std::vector<int> cell_head, node_next;
  double grid_min[3] = {}, cell_size[3] = {}, radius_max = 0;

  Trivariate(std::int64_t count, Layout layout) : n(static_cast<int>(count)) {
    const std::vector<double> p = bench_data::points(3, count, layout, 20261221u);
    // points() stores x0, y0, z0, x1, ..., but the routines take one array per axis, so axis()
    // picks every third value. values() and default_cells() still need the interleaved p, which is
    // freed when the constructor ends.
    x = bench_data::axis(p, 3, 0);
    y = bench_data::axis(p, 3, 1);
    z = bench_data::axis(p, 3, 2);
    f = bench_data::values(p, 3);
    n_cell = bench_data::default_cells(p, 3);
    radius_sq.resize(n);
    coef.resize(9 * static_cast<std::size_t>(n));
    // The cast on the first factor makes the whole product size_t instead of int. 10000 uniform
    // nodes give round(cbrt(10000 / 3)) = 15 cells per axis, hence 3375 heads.
    cell_head.resize(static_cast<std::size_t>(n_cell) * n_cell * n_cell);
    node_next.resize(n);
  }

  int fit() {
    // grid_min comes before cell_size here, the reverse of qshepm_; both decay to double pointers,
    // so a swap would compile.
    qshep3_(&n, x.data(), y.data(), z.data(), f.data(), &n_fit, &n_weight, &n_cell,
            cell_head.data(), node_next.data(), grid_min, cell_size, &radius_max,
            radius_sq.data(), coef.data(), &status);
    return status;
  }

  double value(const double* q) const {
    return qs3val_(&q[0], &q[1], &q[2], &n, x.data(), y.data(), z.data(), f.data(), &n_cell,
                   cell_head.data(), node_next.data(), grid_min, cell_size, &radius_max,
                   radius_sq.data(), coef.data());
  }
};

template <Layout L>
void BM_trivariate_fit(benchmark::State& state) {
  Trivariate t(state.range(0), L);
  bench_runs::fit(state, t);
}

template <Layout L>
void BM_trivariate_eval(benchmark::State& state) {
  Trivariate t(state.range(0), L);
  // evaluate() fits once before the timed loop, so an iteration covers just the 5000 value()
  // calls.
  bench_runs::evaluate(state, t, 3, 5000);
}

}  // namespace

BENCHMARK(BM_trivariate_fit<Layout::kUniform>)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trivariate_fit<Layout::kClustered>)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
// Refinement matters most here: with 40000 nodes the grid can grow from 24 to floor(cbrt(160000))
// = 54 cells per axis.
BENCHMARK(BM_trivariate_fit<Layout::kTightBox>)
    ->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trivariate_eval<Layout::kUniform>)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trivariate_eval<Layout::kClustered>)
    ->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);
