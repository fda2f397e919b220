// Shared fixtures of the planar tests: node sets and a fitted data set that
// owns every array the exported routines read and write.
#ifndef TAVIK_TESTS_PLANAR_FIXTURE_H
#define TAVIK_TESTS_PLANAR_FIXTURE_H

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "planar/registration.h"

namespace planar_test {

// Builds node sets for the planar tests and holds the arrays that the exported routines take by
// pointer. The generators return Nodes with f at zero, set_data fills f from a function, and Fit
// hands everything to qshep2_ in run. value and gradient then pass the same arrays on, so run has
// to come first. Outputs start at the sentinels, which lets a test tell an untouched field from a
// written one.
constexpr double kSentinel = -12345.678;
constexpr int kIntSentinel = -777;

struct Nodes {
  std::vector<double> x, y, f;
  int size() const { return static_cast<int>(x.size()); }
};

// n nodes uniform in the unit square, fixed seed.
inline Nodes random_nodes(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Nodes nodes;
  for (int i = 0; i < n; ++i) {
    // x is drawn before y from one generator, so swapping these two calls gives other nodes for
    // the same seed.
    nodes.x.push_back(u(gen));
    nodes.y.push_back(u(gen));
    nodes.f.push_back(0.0);
  }
  return nodes;
}

// side x side lattice with unit spacing, node (a, b) at index a + side*b + 1.
inline Nodes lattice(int side) {
  Nodes nodes;
  // a runs fastest: with side 4, node (1, 2) gets index 1 + 4 * 2 + 1 = 10.
  for (int b = 0; b < side; ++b) {
    for (int a = 0; a < side; ++a) {
      nodes.x.push_back(a);
      nodes.y.push_back(b);
      nodes.f.push_back(0.0);
    }
  }
  return nodes;
}

// Assigns f by index, so f must already be as long as x; both generators ensure this.
inline void set_data(Nodes& nodes, const std::function<double(double, double)>& fun) {
  for (int i = 0; i < nodes.size(); ++i) nodes.f[i] = fun(nodes.x[i], nodes.y[i]);
}

// Every array of a fit, pre-filled with sentinels.
struct Fit {
  Nodes nodes;
  int n_fit, n_weight, n_cell;
  std::vector<int> cell_head, node_next;
  double x_min = kSentinel, y_min = kSentinel, cell_dx = kSentinel, cell_dy = kSentinel;
  double radius_max = kSentinel;
  std::vector<double> radius_sq, coef;
  int status = kIntSentinel;

  Fit(Nodes n, int fit, int weight, int cells)
      : nodes(std::move(n)), n_fit(fit), n_weight(weight), n_cell(cells) {
    // Widened before multiplying, since 46341 squared already exceeds a 32-bit int. Zero or
    // negative cells, like an empty node set below, still get one element, so data() points at a
    // sentinel that can be checked.
    const std::size_t heads = cells > 0 ? static_cast<std::size_t>(cells) * cells : 1;
    const std::size_t count = nodes.x.empty() ? 1 : nodes.x.size();
    cell_head.assign(heads, kIntSentinel);
    node_next.assign(count, kIntSentinel);
    radius_sq.assign(count, kSentinel);
    coef.assign(5 * count, kSentinel);
  }

  int n() const { return nodes.size(); }

  int run() {
    const int nn = n();
    qshep2_(&nn, nodes.x.data(), nodes.y.data(), nodes.f.data(), &n_fit, &n_weight, &n_cell,
            cell_head.data(), node_next.data(), &x_min, &y_min, &cell_dx, &cell_dy, &radius_max,
            radius_sq.data(), coef.data(), &status);
    return status;
  }

  double value(double u, double v) const {
    const int nn = n();
    return qs2val_(&u, &v, &nn, nodes.x.data(), nodes.y.data(), nodes.f.data(), &n_cell,
                   cell_head.data(), node_next.data(), &x_min, &y_min, &cell_dx, &cell_dy,
                   &radius_max, radius_sq.data(), coef.data());
  }

  // Value and gradient; returns the status.
  int gradient(double u, double v, double& value_out, double& gx, double& gy) const {
    const int nn = n();
    // If the routine leaves its status unwritten, the caller gets kIntSentinel back.
    int st = kIntSentinel;
    qs2grd_(&u, &v, &nn, nodes.x.data(), nodes.y.data(), nodes.f.data(), &n_cell,
            cell_head.data(), node_next.data(), &x_min, &y_min, &cell_dx, &cell_dy,
            &radius_max, radius_sq.data(), coef.data(), &value_out, &gx, &gy, &st);
    return st;
  }
};

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  // Bytes are compared, so 0.0 and -0.0 differ while NaNs with equal bits match. The size test
  // comes first to keep memcmp within both arrays.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace planar_test

#endif  // TAVIK_TESTS_PLANAR_FIXTURE_H
