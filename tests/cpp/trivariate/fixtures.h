// Shared fixtures of the trivariate tests: scattered node sets, a fit that
// owns all of its arrays, and a brute-force nearest-node order.
#ifndef TAVIK_TESTS_TRIVARIATE_FIXTURES_H
#define TAVIK_TESTS_TRIVARIATE_FIXTURES_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "trivariate/registration.h"

namespace trivariate_test {

struct Nodes {
  std::vector<double> x, y, z, f;
  int size() const { return static_cast<int>(x.size()); }
  void add(double px, double py, double pz, double pf = 0.0) {
    x.push_back(px);
    y.push_back(py);
    z.push_back(pz);
    f.push_back(pf);
  }
};

// n nodes uniform in the unit cube, data from `fun`.
inline Nodes random_nodes(int n, unsigned seed,
                          const std::function<double(double, double, double)>& fun) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Nodes nodes;
  for (int m = 0; m < n; ++m) {
    const double px = u(gen), py = u(gen), pz = u(gen);
    nodes.add(px, py, pz, fun(px, py, pz));
  }
  return nodes;
}

// Integer lattice {0..side-1}^3, node index running fastest along x.
inline Nodes lattice_nodes(int side) {
  Nodes nodes;
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) nodes.add(i, j, k, 0.0);
  return nodes;
}

// All arrays of one fit, pre-filled with sentinels so tests can tell what
// a routine wrote.
struct Fit {
  static constexpr double sentinel = -777.0;
  static constexpr int int_sentinel = -555;

  Nodes nodes;
  int n_fit, n_weight, n_cell;
  std::vector<int> cell_head, node_next;
  std::vector<double> grid_min, cell_size, radius_sq, coef;
  double radius_max = sentinel;
  int status = int_sentinel;

  Fit(Nodes n, int fit, int weight, int cells)
      : nodes(std::move(n)), n_fit(fit), n_weight(weight), n_cell(cells) {
    const size_t n_nodes = nodes.x.size();
    const size_t heads = cells > 0 && cells < 200 ? size_t(cells) * cells * cells : 1;
    cell_head.assign(heads, int_sentinel);
    node_next.assign(n_nodes + 1, int_sentinel);
    grid_min.assign(3, sentinel);
    cell_size.assign(3, sentinel);
    radius_sq.assign(n_nodes + 1, sentinel);
    coef.assign(9 * n_nodes + 1, sentinel);
  }

  int n() const { return nodes.size(); }

  int run() {
    const int n_nodes = n();
    qshep3_(&n_nodes, nodes.x.data(), nodes.y.data(), nodes.z.data(), nodes.f.data(), &n_fit,
            &n_weight, &n_cell, cell_head.data(), node_next.data(), grid_min.data(),
            cell_size.data(), &radius_max, radius_sq.data(), coef.data(), &status);
    return status;
  }

  double value(double px, double py, double pz) const {
    const int n_nodes = n();
    return qs3val_(&px, &py, &pz, &n_nodes, nodes.x.data(), nodes.y.data(), nodes.z.data(),
                   nodes.f.data(), &n_cell, cell_head.data(), node_next.data(),
                   grid_min.data(), cell_size.data(), &radius_max, radius_sq.data(),
                   coef.data());
  }

  // Value and gradient in out[0..3]; returns the status.
  int gradient(double px, double py, double pz, double* out) const {
    const int n_nodes = n();
    int st = int_sentinel;
    qs3grd_(&px, &py, &pz, &n_nodes, nodes.x.data(), nodes.y.data(), nodes.z.data(),
            nodes.f.data(), &n_cell, cell_head.data(), node_next.data(), grid_min.data(),
            cell_size.data(), &radius_max, radius_sq.data(), coef.data(), out, out + 1,
            out + 2, out + 3, &st);
    return st;
  }
};

// A quadratic in x, y, z with its gradient.
struct Quadratic {
  double c0, cx, cy, cz, cxx, cxy, cyy, cxz, cyz, czz;
  double operator()(double x, double y, double z) const {
    return c0 + cx * x + cy * y + cz * z + cxx * x * x + cxy * x * y + cyy * y * y +
           cxz * x * z + cyz * y * z + czz * z * z;
  }
  void gradient(double x, double y, double z, double* g) const {
    g[0] = cx + 2 * cxx * x + cxy * y + cxz * z;
    g[1] = cy + cxy * x + 2 * cyy * y + cyz * z;
    g[2] = cz + cxz * x + cyz * y + 2 * czz * z;
  }
};

}  // namespace trivariate_test

#endif  // TAVIK_TESTS_TRIVARIATE_FIXTURES_H
