// Fit of the m-dimensional interpolant: argument checks and the three
// failure statuses with what each leaves untouched, reproduction of
// quadratic data, radii on a lattice and at the candidate limit, and
// repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "mdim/fixture.h"
#include "mdim/registration.h"

namespace {

using mdim_test::Fitted;
using mdim_test::quadratic;
using mdim_test::random_nodes;

// Coordinates lie node after node, m to each, so x.size() / m is the node count and fun gets a
// pointer to the first coordinate of its node. m must be at least 1.
std::vector<double> values_of(int m, const std::vector<double>& x,
                              double (*fun)(int, const double*)) {
  std::vector<double> f(x.size() / m);
  for (std::size_t k = 0; k < f.size(); ++k) f[k] = fun(m, &x[k * m]);
  return f;
}

// a and b are node numbers counted from 1, hence the - 1. The sum stays squared, with no root
// taken, so that tests can compare it with radius_sq exactly.
double squared_distance(const Fitted& fit, int a, int b) {
  double sum = 0;
  for (int j = 0; j < fit.m; ++j) {
    const double d = fit.x[(a - 1) * fit.m + j] - fit.x[(b - 1) * fit.m + j];
    sum += d * d;
  }
  return sum;
}

// Copies of every output, to compare against after a failed call.
struct Snapshot {
  // The vectors are copied by value, so a later fit on f cannot change them. The scratch arrays
  // work_rows and search_work are not held; a test that needs them copies them itself.
  explicit Snapshot(const Fitted& f)
      : coef(f.coef), cell_size(f.cell_size), grid_min(f.grid_min), radius_sq(f.radius_sq),
        cell_head(f.cell_head), node_next(f.node_next), radius_max(f.radius_max) {}
  std::vector<double> coef, cell_size, grid_min, radius_sq;
  std::vector<int> cell_head, node_next;
  double radius_max;
};

// Each case must return status 1 and leave the outputs, and even the scratch arrays, as they were,
// which means the checks have to finish before the first write.
TEST(MdimFit, ArgumentChecksWriteNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int m, n, n_fit, n_weight, n_cell, row_len_offset;
    double bad_x, bad_f;  // 0 when the data are kept finite
  };
  // With m = 2 a quadratic has 5 terms besides the constant, so n_fit = 4 is one short. With 12
  // nodes a node has 11 others, so 12 is one too many. The 200-node case would pass that second
  // bound, since 120 < 199, so it tests a cap that does not depend on the node count.
  const Case cases[] = {
      {"no dimension", 0, 12, 5, 5, 2, 0, 0, 0},
      {"n_fit below nq", 2, 12, 4, 5, 2, 0, 0, 0},
      {"n_fit above the candidate limit", 2, 12, 12, 5, 2, 0, 0, 0},
      {"n_weight above the candidate limit", 2, 12, 5, 12, 2, 0, 0, 0},
      {"n_weight below 1", 2, 12, 5, 0, 2, 0, 0, 0},
      {"no cells", 2, 12, 5, 5, 0, 0, 0, 0},
      {"one node", 2, 1, 5, 5, 2, 0, 0, 0},
      {"row_len too small", 2, 12, 5, 5, 2, -1, 0, 0},
      {"row_len too large", 2, 12, 5, 5, 2, 1, 0, 0},
      {"NaN coordinate", 2, 12, 5, 5, 2, 0, nan, 0},
      {"infinite coordinate", 2, 12, 5, 5, 2, 0, -inf, 0},
      {"NaN value", 2, 12, 5, 5, 2, 0, 0, nan},
      {"infinite value", 2, 12, 5, 5, 2, 0, 0, inf},
      {"200 nodes, n_fit 120", 2, 200, 120, 5, 2, 0, 0, 0},
  };
  for (const Case& k : cases) {
    // The fixture is built with counts of at least 1, so its arrays are valid even for the cases
    // with m = 0 or n_cell = 0. The bad arguments go in afterwards.
    const int m = std::max(k.m, 1);
    std::vector<double> x = random_nodes(m, std::max(k.n, 1), 9);
    std::vector<double> f(std::max(k.n, 1), 1.0);
    // NaN compares unequal to 0, so this plants NaN as well as infinity. Index 5 is the second
    // coordinate of node 3 when m = 2.
    if (k.bad_x != 0) x[5] = k.bad_x;
    if (k.bad_f != 0) f[3] = k.bad_f;
    Fitted fit(m, x, f, std::max(k.n_cell, 1));
    fit.m = k.m;
    fit.n = k.n;
    fit.n_cell = k.n_cell;
    // For m = 2 the right length is 3 * 4 / 2 = 6, so the two offset cases offer 5 and 7.
    fit.row_len += k.row_len_offset;
    const Snapshot before(fit);
    const std::vector<double> work_rows = fit.work_rows, search_work = fit.search_work;
    EXPECT_EQ(fit.fit(k.n_fit, k.n_weight), 1) << k.what;
    EXPECT_EQ(fit.coef, before.coef) << k.what;
    EXPECT_EQ(fit.cell_size, before.cell_size) << k.what;
    EXPECT_EQ(fit.grid_min, before.grid_min) << k.what;
    EXPECT_EQ(fit.radius_sq, before.radius_sq) << k.what;
    EXPECT_EQ(fit.cell_head, before.cell_head) << k.what;
    EXPECT_EQ(fit.node_next, before.node_next) << k.what;
    EXPECT_EQ(fit.radius_max, before.radius_max) << k.what;
    EXPECT_EQ(fit.work_rows, work_rows) << k.what;
    EXPECT_EQ(fit.search_work, search_work) << k.what;
  }
}

TEST(MdimFit, CellCountBeyondThirtyTwoBitsIsRejected) {
  // Built with a single cell, so cell_head is tiny; a fit that accepted the count set next would
  // write far past its end.
  Fitted fit(2, random_nodes(2, 12, 1), std::vector<double>(12, 0.0), 1);
  fit.n_cell = 46341;  // 46341^2 > 2^31 - 1; cell_head is never touched
  const Snapshot before(fit);
  EXPECT_EQ(fit.fit(5, 5), 1);
  EXPECT_EQ(fit.cell_head, before.cell_head);
  EXPECT_EQ(fit.grid_min, before.grid_min);
}

TEST(MdimFit, SmallestAcceptedCounts) {
  // m = 2: n_fit = 5 and n_weight = 5 with 6 nodes pass the checks.
  Fitted fit(2, random_nodes(2, 6, 2), std::vector<double>(6, 1.0), 1);
  // Only status 1 is ruled out. With n - 1 = 5 candidates and 5 terms both bounds are met exactly,
  // and whether the system can then be solved is not asked here.
  EXPECT_NE(fit.fit(5, 5), 1);
}

TEST(MdimFit, CoincidentNodesStopAtTheFirstOfThem) {
  std::vector<double> x = random_nodes(3, 30, 4);
  std::copy(&x[3 * 8], &x[3 * 8] + 3, &x[3 * 4]);  // node 5 sits on node 9
  Fitted fit(3, x, values_of(3, x, quadratic), 2);
  // Nodes are fitted in order, so 1 to 4 are complete when node 5 meets its twin at distance zero.
  EXPECT_EQ(fit.fit(12, 6), 2);
  for (int k = 1; k <= 30; ++k) {
    for (int t = 1; t <= 9; ++t) {
      if (k < 5) {
        EXPECT_NE(fit.c(k, t), -7.0) << k;
      } else {
        EXPECT_EQ(fit.c(k, t), -7.0) << k;
      }
    }
    // Compares two truths: the prefilled -7.0 is still there exactly from node 5 on. Here the
    // failing node gets no radius either, unlike in the ill-conditioned case below.
    EXPECT_EQ(fit.radius_sq[k - 1] == -7.0, k >= 5) << k;
  }
  EXPECT_LT(fit.node_next[4], 0);  // the marks of node 5's sequence remain
  EXPECT_LT(fit.node_next[8], 0);
  EXPECT_EQ(fit.radius_max, -1.0);
}

TEST(MdimFit, SharedCoordinateReportsTheGrid) {
  std::vector<double> x = random_nodes(4, 40, 6);
  for (int k = 0; k < 40; ++k) x[k * 4 + 2] = 0.25;
  Fitted fit(4, x, std::vector<double>(40, 1.0), 2);
  // A zero extent in the third coordinate gives a zero cell width. The fit stops before binning,
  // so cell_size and grid_min are written while all 2^4 = 16 cell heads keep their old value.
  EXPECT_EQ(fit.fit(14, 10), 3);
  EXPECT_EQ(fit.cell_size[2], 0.0);
  EXPECT_EQ(fit.grid_min[2], 0.25);
  EXPECT_EQ(fit.cell_head, std::vector<int>(16, -7));
  EXPECT_EQ(fit.coef, std::vector<double>(fit.coef.size(), -7.0));
  EXPECT_EQ(fit.radius_max, -1.0);
}

TEST(MdimFit, CollinearNodesStayIllConditionedAfterDamping) {
  // On the line x1 = x2 the two linear terms cannot be told apart, and
  // damping only steadies the quadratic ones.
  std::vector<double> x;
  for (int k = 0; k < 10; ++k) {
    const double t = 0.1 * k + 0.01 * k * k;
    x.push_back(t);
    x.push_back(t);
  }
  Fitted fit(2, x, values_of(2, x, quadratic), 3);
  // Same status as for an unusable grid; the marks and the radius of node 1 checked below show
  // that the grid was built and that the failure came from the first node's system.
  EXPECT_EQ(fit.fit(5, 3), 3);
  EXPECT_NE(fit.radius_sq[0], -7.0);  // written for the failing node
  EXPECT_EQ(fit.radius_sq[1], -7.0);
  for (int t = 1; t <= 5; ++t) EXPECT_EQ(fit.c(1, t), -7.0);
  EXPECT_LT(fit.node_next[0], 0);
  EXPECT_EQ(fit.radius_max, -1.0);
}

TEST(MdimFit, DampedSystemsStillFitLinearData) {
  // On the parabola x2 = x1^2 the offset D2 equals D1^2 + 2 x1 D1, so the
  // terms are dependent and every node's system needs damping; the damping
  // rows pin the quadratic terms to 0, which linear data satisfy exactly.
  std::vector<double> x, f;
  for (int k = 0; k < 9; ++k) {
    const double t = -1.0 + 0.25 * k;
    x.push_back(t);
    x.push_back(t * t);
    // In the two coordinates this is 2 - 3 x1 + 0.5 x2, so the slopes expected below are -3 and
    // 0.5.
    f.push_back(2.0 - 3.0 * t + 0.5 * t * t);
  }
  Fitted fit(2, x, f, 2);
  ASSERT_EQ(fit.fit(5, 4), 0);
  for (int k = 1; k <= 9; ++k) {
    for (int t = 1; t <= 3; ++t) EXPECT_NEAR(fit.c(k, t), 0.0, 1e-10) << k;
    EXPECT_NEAR(fit.c(k, 4), -3.0, 1e-10) << k;
    EXPECT_NEAR(fit.c(k, 5), 0.5, 1e-10) << k;
  }
}

// Taylor coefficients of the test quadratic at point p, in coef order.
std::vector<double> taylor(int m, const double* p) {
  // The mm quadratic terms come first, then m slopes. For m = 2 the order is x1 x1, x1 x2, x2 x2,
  // then the slopes in x1 and x2.
  const int mm = m * (m + 1) / 2;
  std::vector<double> c(mm + m);
  for (int j = 0; j < m; ++j) {
    double lin = 0.3 + 0.1 * j;
    // Builds the derivative along coordinate j: a square term counts twice, a mixed term once. For
    // m = 2 and j = 1 the slope is 0.4 + 0.15 p[0] + 1.0 p[1]. The i <= j test stores each pair
    // once.
    for (int i = 0; i < m; ++i) {
      const int lo = std::min(i, j), hi = std::max(i, j);
      const double a = lo == hi ? 0.7 - 0.2 * hi : 0.25 * (lo + 1) - 0.1 * hi;
      lin += (lo == hi ? 2.0 : 1.0) * a * p[i];
      if (i <= j) c[j * (j + 1) / 2 + i] = a;
    }
    c[mm + j] = lin;
  }
  return c;
}

TEST(MdimFit, QuadraticDataAreReproduced) {
  struct Case {
    int m, n, n_fit, n_weight, n_cell;
  };
  // n_fit exceeds the number of terms in each case, such as 13 against 5 for m = 2. The extra
  // equations agree because the data are exactly quadratic, so least squares must still return the
  // Taylor coefficients.
  const Case cases[] = {{1, 40, 4, 6, 10},      {2, 80, 13, 19, 4}, {3, 150, 17, 32, 3},
                        {4, 300, 25, 40, 3}, {5, 800, 30, 45, 3}};
  for (const Case& k : cases) {
    const std::vector<double> x = random_nodes(k.m, k.n, 20u + k.m);
    Fitted fit(k.m, x, values_of(k.m, x, quadratic), k.n_cell);
    ASSERT_EQ(fit.fit(k.n_fit, k.n_weight), 0) << k.m;
    const int nq = fit.row_len - 1;
    // A damped system would be off by far more than the rounding of a
    // poorly spread neighbourhood in four dimensions.
    for (int node = 1; node <= k.n; ++node) {
      const std::vector<double> expected = taylor(k.m, &x[(node - 1) * k.m]);
      for (int t = 1; t <= nq; ++t) {
        ASSERT_NEAR(fit.c(node, t), expected[t - 1], 1e-7) << "m " << k.m << " node " << node;
      }
    }
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0.2, 0.8);
    for (int i = 0; i < 50; ++i) {
      std::vector<double> p(k.m);
      for (double& v : p) v = u(gen);
      // Each node's local quadratic equals the data everywhere, so their weighted mean does too,
      // whatever the weights.
      EXPECT_NEAR(fit.value(p.data()), quadratic(k.m, p.data()), 1e-10) << "m " << k.m;
    }
  }
}

TEST(MdimFit, SuccessLeavesAConsistentInterpolant) {
  struct Case {
    int m, n, n_fit, n_weight, n_cell;
  };
  const Case cases[] = {{1, 30, 3, 5, 8},     {2, 60, 8, 12, 4},  {3, 60, 12, 15, 3},
                        {4, 120, 16, 24, 2}, {5, 200, 22, 30, 2}};
  for (const Case& k : cases) {
    std::vector<double> x = random_nodes(k.m, k.n, 8u + k.m);
    std::vector<double> f(k.n);
    std::mt19937 gen(8);
    // Noise follows no quadratic, so the exact values at the nodes tested below cannot come from a
    // good local fit alone.
    std::normal_distribution<double> noise;
    for (double& v : f) v = noise(gen);
    Fitted fit(k.m, x, f, k.n_cell);
    ASSERT_EQ(fit.fit(k.n_fit, k.n_weight), 0) << "m " << k.m;
    // The search marks a node it has returned by negating its link; a successful fit must have
    // undone every mark.
    for (int t : fit.node_next) EXPECT_GT(t, 0);
    const double largest = *std::max_element(fit.radius_sq.begin(), fit.radius_sq.end());
    EXPECT_EQ(fit.radius_max, std::sqrt(largest)) << "m " << k.m;
    for (int node = 1; node <= k.n; ++node) {
      EXPECT_EQ(fit.value(&x[static_cast<std::size_t>(node - 1) * k.m]), f[node - 1])
          << "m " << k.m << " node " << node;
    }
    // Farther than radius_max from the unit box: no node reaches the point.
    const std::vector<double> far(k.m, 1.0 + 2.0 * fit.radius_max);
    EXPECT_EQ(fit.value(far.data()), 0.0) << "m " << k.m;
  }
}

TEST(MdimFit, LatticeRadiiNeverSplitEqualDistances) {
  std::vector<double> x;
  for (int b = 0; b < 7; ++b)
    for (int a = 0; a < 7; ++a) {
      x.push_back(a);
      x.push_back(b);
    }
  Fitted fit(2, x, values_of(2, x, quadratic), 3);
  const int n_weight = 7;
  // All squared distances here are small integers, hence exact. From a corner the nearest are 1,
  // 1, 2, 4, 4, 5, 5, then 8, so a squared radius of 8 is the smallest with 7 nodes strictly
  // inside.
  ASSERT_EQ(fit.fit(6, n_weight), 0);
  for (int k = 1; k <= fit.n; ++k) {
    int inside = 0;
    bool on_a_node = false;
    for (int j = 1; j <= fit.n; ++j) {
      // The node itself, at distance 0, would otherwise count as one of the nodes inside.
      if (j == k) continue;
      const double d_sq = squared_distance(fit, k, j);
      inside += d_sq < fit.radius_sq[k - 1];
      on_a_node = on_a_node || d_sq == fit.radius_sq[k - 1];
    }
    EXPECT_TRUE(on_a_node) << k;
    EXPECT_GE(inside, n_weight) << k;
  }
}

TEST(MdimFit, WeightRadiusAtTheCandidateLimit) {
  // 21 nodes: the limit is 20, every other node, so no candidate qualifies.
  const std::vector<double> x = random_nodes(2, 21, 12);
  Fitted fit(2, x, values_of(2, x, quadratic), 2);
  ASSERT_EQ(fit.fit(5, 20), 0);
  for (int k = 1; k <= 21; ++k) {
    double farthest = 0;
    for (int j = 1; j <= 21; ++j) farthest = std::max(farthest, squared_distance(fit, k, j));
    // With no farther node to take the radius from, the largest squared distance is stretched by
    // 1.1, about 4.9 % in the radius itself. The node's own zero distance cannot affect the
    // maximum.
    EXPECT_EQ(fit.radius_sq[k - 1], 1.1 * farthest) << k;
  }
}

TEST(MdimFit, RepeatedFitsAreBitIdentical) {
  const std::vector<double> x = random_nodes(3, 70, 14);
  std::vector<double> f(70);
  for (int k = 0; k < 70; ++k) f[k] = std::sin(3 * x[3 * k]) * std::cos(2 * x[3 * k + 1]);
  Fitted a(3, x, f, 3), b(3, x, f, 3);
  ASSERT_EQ(a.fit(12, 20), 0);
  // A fit of unrelated nodes in the same dimension, run only to leave different scratch content of
  // matching size for b.
  Fitted other(3, random_nodes(3, 40, 1), std::vector<double>(40, 2.0), 2);
  ASSERT_EQ(other.fit(10, 10), 0);
  b.work_rows = other.work_rows;  // scratch content on entry does not matter
  b.search_work = other.search_work;
  ASSERT_EQ(b.fit(12, 20), 0);
  // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
  EXPECT_EQ(std::memcmp(a.coef.data(), b.coef.data(), a.coef.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(a.radius_sq.data(), b.radius_sq.data(), 70 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&a.radius_max, &b.radius_max, sizeof(double)), 0);
  EXPECT_EQ(a.cell_head, b.cell_head);
  EXPECT_EQ(a.node_next, b.node_next);
}

}  // namespace
