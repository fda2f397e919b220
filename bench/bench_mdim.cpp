// m-dimensional fit (time per node) and evaluation (time per point) in four
// and five dimensions on uniform and clustered node sets, through the
// exported routines with caller-supplied work arrays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "bench_runs.h"
#include "mdim/registration.h"

namespace {

using bench_data::Layout;

// Default counts of the R layer: n_fit = nq + 8, n_weight = 3 n_fit / 2.
template <int kDim>
struct Mdim {
  // Initialisers run in declaration order, so n_fit has to stand before n_weight. Four dimensions
  // give n_fit = 4 * 7 / 2 + 8 = 22 and n_weight = 33; five give 28 and 42.
  int m = kDim, n = 0, n_fit = kDim * (kDim + 3) / 2 + 8, n_weight = 3 * n_fit / 2;
  int n_cell = 1, status = -1;
  // 15 in four dimensions, 21 in five. The constructor sizes coef (row_len - 1 reals per node) and
  // work_rows (row_len squared) from it.
  int row_len = (kDim + 1) * (kDim + 2) / 2;
  std::vector<double> x, f, radius_sq, coef, cell_size, grid_min, work_rows, search_work;
  std::vector<int> cell_head, node_next;
  double radius_max = 0;

  Mdim(std::int64_t count, Layout layout) : n(static_cast<int>(count)) {
    x = bench_data::points(kDim, count, layout, 20261221u);
    f = bench_data::values(x, kDim);
    // default_cells() refines only up to three dimensions, so here clustered nodes get the same
    // n_cell as uniform ones: 10000 nodes in 4-D give 8 cells per axis, hence 8^4 = 4096 cell
    // heads.
    n_cell = bench_data::default_cells(x, kDim);
    std::size_t cells = 1;
    for (int j = 0; j < kDim; ++j) cells *= static_cast<std::size_t>(n_cell);
    radius_sq.resize(n);
    coef.resize(static_cast<std::size_t>(n) * (row_len - 1));
    cell_size.resize(kDim);
    grid_min.resize(kDim);
    work_rows.resize(static_cast<std::size_t>(row_len) * row_len);
    search_work.resize(5 * kDim);
    cell_head.resize(cells);
    node_next.resize(n);
  }

  int fit() {
    // cell_size comes before grid_min in this call; both are double pointers, so swapping them
    // would compile unnoticed.
    qshepm_(&m, &n, x.data(), f.data(), &n_fit, &n_weight, &n_cell, &radius_max, &status,
            &row_len, coef.data(), cell_size.data(), grid_min.data(), radius_sq.data(),
            cell_head.data(), node_next.data(), work_rows.data(), search_work.data());
    return status;
  }

  // Needs a successful fit() first. It is not const because it lends out the same work_rows and
  // search_work as fit(), so calls on one object must not overlap.
  double value(const double* q) {
    // A separate variable, so whatever the call stores there leaves the row_len that fit() passes
    // unchanged.
    int rl = 0;
    return qsmval_(&m, &n, q, x.data(), f.data(), &n_cell, &radius_max, &rl, coef.data(),
                   cell_size.data(), grid_min.data(), radius_sq.data(), cell_head.data(),
                   node_next.data(), work_rows.data(), search_work.data());
  }
};

template <Layout L>
void BM_mdim4_fit(benchmark::State& state) {
  Mdim<4> d(state.range(0), L);
  bench_runs::fit(state, d);
}

template <Layout L>
void BM_mdim5_fit(benchmark::State& state) {
  Mdim<5> d(state.range(0), L);
  bench_runs::fit(state, d);
}

template <Layout L>
void BM_mdim4_eval(benchmark::State& state) {
  Mdim<4> d(state.range(0), L);
  bench_runs::evaluate(state, d, 4, 2000);
}

}  // namespace

BENCHMARK(BM_mdim4_fit<Layout::kUniform>)
    ->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mdim4_fit<Layout::kClustered>)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mdim5_fit<Layout::kUniform>)
    ->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mdim4_eval<Layout::kUniform>)
    ->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mdim4_eval<Layout::kClustered>)->Arg(10000)->Unit(benchmark::kMillisecond);
