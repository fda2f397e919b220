// Shared fixture of the m-dimensional tests: node sets and a fitted
// interpolant held in vectors, called through the exported routines.
#ifndef TAVIK_TESTS_MDIM_FIXTURE_H
#define TAVIK_TESTS_MDIM_FIXTURE_H

#include <cmath>
#include <random>
#include <vector>

#include "mdim/registration.h"

namespace mdim_test {

inline int row_len_of(int m) { return (m + 1) * (m + 2) / 2; }

inline int cells_of(int m, int n_cell) {
  int total = 1;
  for (int j = 0; j < m; ++j) total *= n_cell;
  return total;
}

// n uniform random nodes in [0, 1]^m, column per node.
inline std::vector<double> random_nodes(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(m) * n);
  for (double& v : x) v = u(gen);
  return x;
}

// Quadratic with fixed coefficients: c0 + sum b_j p_j + sum_{i<=j} a_ij p_i p_j.
inline double quadratic(int m, const double* p) {
  double v = 0.5;
  for (int j = 0; j < m; ++j) {
    v += (0.3 + 0.1 * j) * p[j];
    for (int i = 0; i <= j; ++i) v += (i == j ? 0.7 - 0.2 * j : 0.25 * (i + 1) - 0.1 * j) * p[i] * p[j];
  }
  return v;
}

struct Fitted {
  int m = 0, n = 0, n_cell = 0, row_len = 0, status = -1;
  std::vector<double> x, f, coef, cell_size, grid_min, radius_sq, work_rows, search_work;
  std::vector<int> cell_head, node_next;
  double radius_max = -1.0;

  Fitted(int m_, std::vector<double> x_, std::vector<double> f_, int n_cell_)
      : m(m_), n(static_cast<int>(f_.size())), n_cell(n_cell_), row_len(row_len_of(m_)),
        x(std::move(x_)), f(std::move(f_)) {
    coef.assign(static_cast<std::size_t>(n) * (row_len - 1), -7.0);
    cell_size.assign(m, -7.0);
    grid_min.assign(m, -7.0);
    radius_sq.assign(n, -7.0);
    work_rows.assign(static_cast<std::size_t>(row_len) * row_len, -7.0);
    search_work.assign(5 * static_cast<std::size_t>(m), -7.0);
    cell_head.assign(cells_of(m, n_cell), -7);
    node_next.assign(n, -7);
  }

  int fit(int n_fit, int n_weight) {
    qshepm_(&m, &n, x.data(), f.data(), &n_fit, &n_weight, &n_cell, &radius_max, &status,
            &row_len, coef.data(), cell_size.data(), grid_min.data(), radius_sq.data(),
            cell_head.data(), node_next.data(), work_rows.data(), search_work.data());
    return status;
  }

  double value(const double* p) {
    int rl = -1;
    return qsmval_(&m, &n, p, x.data(), f.data(), &n_cell, &radius_max, &rl, coef.data(),
                   cell_size.data(), grid_min.data(), radius_sq.data(), cell_head.data(),
                   node_next.data(), work_rows.data(), search_work.data());
  }

  // Coefficient t (1-based) of node k (1-based).
  double c(int k, int t) const { return coef[static_cast<std::size_t>(t - 1) * n + (k - 1)]; }
};

}  // namespace mdim_test

#endif  // TAVIK_TESTS_MDIM_FIXTURE_H
