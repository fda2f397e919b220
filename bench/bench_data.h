// Node sets shared by the benchmarks: uniform random nodes in the unit cube
// of any dimension, a clustered set (most nodes in a few small Gaussian
// clusters, a few spread over the whole cube, so that the spread nodes get
// large radii of influence) and a tight box (99 % of the nodes uniform in a
// cube of side 1e-4, the rest spread over the unit cube, so that one cell
// holds nearly every node), with a smooth test function for the data.
#ifndef TAVIK_BENCH_DATA_H
#define TAVIK_BENCH_DATA_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace bench_data {

enum class Layout { kUniform, kClustered, kTightBox };

// n points of dimension m, stored point after point (m reals each).
inline std::vector<double> points(int m, std::int64_t n, Layout layout, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> p(static_cast<std::size_t>(m) * n);
  if (layout == Layout::kUniform) {
    for (double& v : p) v = unit(gen);
    return p;
  }
  if (layout == Layout::kTightBox) {
    constexpr double kWidth = 1e-4;
    for (std::int64_t k = 0; k < n; ++k) {
      const bool spread = unit(gen) < 0.01;
      for (int j = 0; j < m; ++j) {
        p[static_cast<std::size_t>(k) * m + j] = spread ? unit(gen) : 0.37 + kWidth * unit(gen);
      }
    }
    return p;
  }
  constexpr int kClusters = 4;
  constexpr double kSpreadShare = 0.01;
  constexpr double kClusterSd = 0.04;
  std::vector<double> centre(static_cast<std::size_t>(m) * kClusters);
  for (double& v : centre) v = 0.2 + 0.6 * unit(gen);
  std::normal_distribution<double> normal(0.0, kClusterSd);
  std::uniform_int_distribution<int> pick(0, kClusters - 1);
  for (std::int64_t k = 0; k < n; ++k) {
    double* q = &p[static_cast<std::size_t>(k) * m];
    if (unit(gen) < kSpreadShare) {
      for (int j = 0; j < m; ++j) q[j] = unit(gen);
    } else {
      const int c = pick(gen);
      for (int j = 0; j < m; ++j) {
        double v = centre[static_cast<std::size_t>(c) * m + j] + normal(gen);
        q[j] = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
      }
    }
  }
  return p;
}

// Coordinate j (0-based) of every point, as one array.
inline std::vector<double> axis(const std::vector<double>& p, int m, int j) {
  std::vector<double> a(p.size() / m);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = p[k * m + j];
  return a;
}

// Franke's function in 2-D; a product of cosines in other dimensions.
inline double smooth(const double* q, int m) {
  if (m == 2) {
    const double x = q[0], y = q[1];
    return 0.75 * std::exp(-((9 * x - 2) * (9 * x - 2) + (9 * y - 2) * (9 * y - 2)) / 4) +
           0.75 * std::exp(-((9 * x + 1) * (9 * x + 1)) / 49 - (9 * y + 1) / 10) +
           0.5 * std::exp(-((9 * x - 7) * (9 * x - 7) + (9 * y - 3) * (9 * y - 3)) / 4) -
           0.2 * std::exp(-((9 * x - 4) * (9 * x - 4)) - (9 * y - 7) * (9 * y - 7));
  }
  double v = 1.0;
  for (int j = 0; j < m; ++j) v *= std::cos(2.0 * q[j] + 0.3 * j);
  return v;
}

inline std::vector<double> values(const std::vector<double>& p, int m) {
  std::vector<double> f(p.size() / m);
  for (std::size_t k = 0; k < f.size(); ++k) f[k] = smooth(&p[k * m], m);
  return f;
}

// About three nodes per cell, from the number of nodes alone.
inline int cells_per_axis(std::int64_t n, int m) {
  int c = static_cast<int>(std::lround(std::pow(static_cast<double>(n) / 3.0, 1.0 / m)));
  if (c < 1) c = 1;
  while (c > 1 && std::pow(static_cast<double>(c), m) > static_cast<double>(n)) --c;
  return c;
}

// Mean number of nodes in a node's cell (the node included) on a grid of
// c cells per axis over the bounding box of p (m reals per point).
inline double crowding(const std::vector<double>& p, int m, int c) {
  const std::size_t n = p.size() / m;
  std::vector<double> lo(m), hi(m);
  for (int j = 0; j < m; ++j) {
    lo[j] = hi[j] = p[j];
    for (std::size_t k = 0; k < n; ++k) {
      lo[j] = std::min(lo[j], p[k * m + j]);
      hi[j] = std::max(hi[j], p[k * m + j]);
    }
  }
  std::unordered_map<std::int64_t, std::int64_t> count;
  for (std::size_t k = 0; k < n; ++k) {
    std::int64_t cell = 0;
    for (int j = m - 1; j >= 0; --j) {
      const double size = (hi[j] - lo[j]) / c;
      std::int64_t i = static_cast<std::int64_t>((p[k * m + j] - lo[j]) / size);
      if (i > c - 1) i = c - 1;
      cell = cell * c + i;
    }
    ++count[cell];
  }
  double sum = 0.0;
  for (const auto& e : count) sum += static_cast<double>(e.second) * static_cast<double>(e.second);
  return sum / static_cast<double>(n);
}

// The R layer's default: cells_per_axis(), refined in two and three
// dimensions while a node's cell holds more than twice the nodes it holds
// for uniform nodes (4, itself included), with at most 4 n cells.
// TAVIK_BENCH_COUNT_CELLS keeps cells_per_axis(), the earlier default, for
// runs that measure the library as it was.
inline int default_cells(const std::vector<double>& p, int m) {
  const std::int64_t n = static_cast<std::int64_t>(p.size() / m);
  int c = cells_per_axis(n, m);
#ifndef TAVIK_BENCH_COUNT_CELLS
  const int top = static_cast<int>(std::floor(std::pow(4.0 * static_cast<double>(n), 1.0 / m) + 1e-9));
  for (int round = 0; round < 4 && m <= 3; ++round) {
    const double crowd = crowding(p, m, c);
    if (crowd <= 8.0) break;
    const int next = std::min(top, static_cast<int>(std::floor(c * std::pow(crowd / 4.0, 1.0 / m))));
    if (next <= c * 1.1) break;
    c = next;
  }
#endif
  return c;
}

}  // namespace bench_data

#endif  // TAVIK_BENCH_DATA_H
