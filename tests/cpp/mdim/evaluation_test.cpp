// Evaluation of the m-dimensional interpolant on hand-built fitted arrays:
// which cells and nodes take part, the zero results, row_len, non-finite
// points, and the weight just inside a radius.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "mdim/fixture.h"
#include "mdim/registration.h"

namespace {

using mdim_test::Fitted;

// Nodes in a grid built by storem_, with radii and coefficients set by hand.
Fitted hand_built(int m, std::vector<double> x, std::vector<double> f, int n_cell,
                  double radius_sq, double radius_max) {
  Fitted h(m, std::move(x), std::move(f), n_cell);
  int status = -1;
  storem_(&h.m, &h.n, h.x.data(), &h.n_cell, &status, nullptr, nullptr, h.cell_size.data(),
          h.grid_min.data(), nullptr, h.cell_head.data(), h.node_next.data(), nullptr, nullptr);
  EXPECT_EQ(status, 0);
  h.radius_sq.assign(h.n, radius_sq);
  h.coef.assign(h.coef.size(), 0.0);
  h.radius_max = radius_max;
  return h;
}

// Six nodes over [0, 4]^2 on a 4 x 4 grid, f = node index.
Fitted six_nodes(double radius_sq, double radius_max) {
  return hand_built(2, {0, 0, 4, 4, 0.5, 3.5, 1.5, 1.5, 1.8, 1.2, 3.2, 0.4},
                    {1, 2, 3, 4, 5, 6}, 4, radius_sq, radius_max);
}

// Shepard weight of a node at squared distance d_sq with squared radius r_sq.
double weight(double d_sq, double r_sq) {
  return (r_sq + d_sq - 2.0 * std::sqrt(d_sq * r_sq)) / (d_sq * r_sq);
}

TEST(MdimValue, OnlyCellsWithinRadiusMaxAreVisited) {
  // Every node claims a huge radius, so which nodes count shows which cells
  // the evaluation visited.
  Fitted h = six_nodes(1e6, 0.0);
  const double p[] = {1.6, 1.4};  // cell (2, 2) holds nodes 4 and 5
  const double d4 = 0.1 * 0.1 + 0.1 * 0.1, d5 = 0.2 * 0.2 + 0.2 * 0.2;
  const double w4 = weight(d4, 1e6), w5 = weight(d5, 1e6);
  EXPECT_DOUBLE_EQ(h.value(p), (w4 * 4 + w5 * 5) / (w4 + w5));

  // Farther than radius_max outside the grid: 0, however large the radii.
  const double outside[][2] = {{1.0, 4.6}, {-1.6, 1.0}, {5.0, -3.0}};
  h.radius_max = 0.5;
  for (const auto& q : outside) EXPECT_EQ(h.value(q), 0.0) << q[0] << "," << q[1];
  const double near_face[] = {1.0, 4.4};
  EXPECT_NE(h.value(near_face), 0.0);
}

TEST(MdimValue, PointOutsideEveryRadiusIsZero) {
  Fitted h = six_nodes(0.04, 0.2);
  const double p[] = {2.6, 2.6};
  EXPECT_EQ(h.value(p), 0.0);
  const double at_node[] = {1.8, 1.2};
  EXPECT_EQ(h.value(at_node), 5.0);
}

TEST(MdimValue, NodalFunctionsInNestedForm) {
  // One node covers p; its quadratic 2 + 0.5 D1 - D2 + 3 D1^2 + 0.25 D1 D2 - 2 D2^2.
  Fitted h = six_nodes(0.0001, 2.0);
  h.radius_sq[3] = 4.0;
  const double c[] = {3.0, 0.25, -2.0, 0.5, -1.0};
  for (int t = 1; t <= 5; ++t) h.coef[(t - 1) * h.n + 3] = c[t - 1];
  h.f[3] = 2.0;
  const double p[] = {2.0, 1.0};
  const double d1 = 0.5, d2 = -0.5;
  EXPECT_DOUBLE_EQ(h.value(p), 2 + 0.5 * d1 - d2 + 3 * d1 * d1 + 0.25 * d1 * d2 - 2 * d2 * d2);
}

TEST(MdimValue, BadArgumentsGiveZeroAndRowLenIsAlwaysWritten) {
  struct Case {
    const char* what;
    int m, n, n_cell;
    double radius_max, cell_size_1;
    int expected_row_len;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"valid", 2, 6, 4, 1.0, 1.0, 6},
      {"no dimension", 0, 6, 4, 1.0, 1.0, 1},
      {"no cells", 2, 6, 0, 1.0, 1.0, 6},
      {"fewer nodes than row_len", 2, 5, 4, 1.0, 1.0, 6},
      {"negative radius_max", 2, 6, 4, -1.0, 1.0, 6},
      {"NaN radius_max", 2, 6, 4, nan, 1.0, 6},
      {"zero cell size", 2, 6, 4, 1.0, 0.0, 6},
      {"NaN cell size", 2, 6, 4, 1.0, nan, 6},
      {"cell count beyond 32 bits", 2, 6, 46341, 1.0, 1.0, 6},
  };
  for (const Case& k : cases) {
    Fitted h = six_nodes(4.0, 2.0);
    h.cell_size[0] = k.cell_size_1;
    int m = k.m, n = k.n, n_cell = k.n_cell, row_len = -3;
    double radius_max = k.radius_max;
    const double p[] = {1.6, 1.4};
    const double v =
        qsmval_(&m, &n, p, h.x.data(), h.f.data(), &n_cell, &radius_max, &row_len,
                h.coef.data(), h.cell_size.data(), h.grid_min.data(), h.radius_sq.data(),
                h.cell_head.data(), h.node_next.data(), nullptr, h.search_work.data());
    EXPECT_EQ(row_len, k.expected_row_len) << k.what;
    if (k.what == cases[0].what) {
      EXPECT_GT(v, 0.0);
    } else {
      EXPECT_EQ(v, 0.0) << k.what;
    }
  }
  // row_len for higher dimensions, and saturated where it cannot be held.
  const int dims[][2] = {{3, 10}, {4, 15}, {12, 91}, {70000, 2147483647}};
  for (const auto& d : dims) {
    int m = d[0], n = 1, n_cell = 1, row_len = -3;
    double radius_max = 1.0;
    qsmval_(&m, &n, nullptr, nullptr, nullptr, &n_cell, &radius_max, &row_len, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(row_len, d[1]) << d[0];
  }
}

TEST(MdimValue, NonFinitePoints) {
  Fitted h = six_nodes(4.0, 2.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double undefined[] = {nan, 1.0};
  EXPECT_TRUE(std::isnan(h.value(undefined)));
  const double far_points[][2] = {{inf, 1.0}, {1.0, -inf}, {inf, inf}};
  for (const auto& q : far_points) EXPECT_EQ(h.value(q), 0.0);
}

TEST(MdimValue, DamagedListsNeitherLeaveTheArraysNorCycle) {
  Fitted h = six_nodes(1e6, 10.0);
  const double p[] = {1.6, 1.4};
  const double intact = h.value(p);
  h.node_next[3] = -h.node_next[3];  // a mark left behind
  h.node_next[0] = 99;
  h.node_next[5] = 6;
  h.node_next[4] = 4;  // 4 -> 5 -> 4 -> ...
  const double v = h.value(p);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_NE(v, intact);
}

TEST(MdimValue, NegativeWeightJustInsideARadiusCountsAsZero) {
  // p is at the same squared distance d2 from nodes 1 and 2. Node 1's radius
  // lies one rounding step inside where the weight formula cancels to a
  // negative number; node 2's weight is a tiny positive one of like size.
  const double d2 = 5.483232506435689, r1 = 5.483232506435711, r2 = 5.483232506435695;
  const double v = 2.117364519027295;
  ASSERT_EQ(0.0 + 1.0 * 1.0 + v * v, d2);
  ASSERT_LT(weight(d2, r1), 0.0);
  ASSERT_GT(weight(d2, r2), 0.0);
  ASSERT_GT(std::fabs((weight(d2, r1) * 1 + weight(d2, r2) * 2) /
                      (weight(d2, r1) + weight(d2, r2))), 1e10);  // the unguarded result

  const double p[] = {1.0, v};
  // Nodes 1 (origin) and 2 at 2p, f = 1 and 2; four far nodes with tiny radii.
  Fitted h = hand_built(2, {0, 0, 2.0, 2 * v, 9, 9, 9, 0, 0, 9, 5, 8}, {1, 2, 3, 4, 5, 6}, 3,
                        1e-6, 3.0);
  h.radius_sq[0] = r1;
  h.radius_sq[1] = r2;
  EXPECT_EQ(h.value(p), 2.0);
  h.radius_sq[1] = r1;  // no covering node with a positive weight left
  EXPECT_EQ(h.value(p), 0.0);
}

TEST(MdimValue, RepeatedCallsAreBitIdentical) {
  Fitted h = six_nodes(6.0, 2.5);
  for (int k = 0; k < 6; ++k) h.coef[k] = 0.1 * k;  // some quadratic terms
  const double p[] = {2.3, 1.7};
  const double first = h.value(p);
  h.search_work.assign(h.search_work.size(), 1e300);
  const double q[] = {0.2, 3.9};
  (void)h.value(q);
  const double second = h.value(p);
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
}

}  // namespace

namespace {

TEST(MdimEvaluation, BoxReachesTheCellOfANodeBinnedAcrossABoundary) {
  // Node 3 sits the last double below the boundary of cells 4 and 5 along
  // axis 1 and is binned into cell 5. From the point, delta + radius_max
  // stays below 4 although node 3 lies within radius_max, so the box must
  // reach cell 5 by the binning rule. (Any weight there cancels to 0, so
  // only the visited box shows it: its upper bounds are in search_work.)
  Fitted h = hand_built(2, {3.5, 2.3, 3.0000000000000004, 2.30000001, 4.0 - 0x1p-51, 2.3,
                            0.0, 0.0, 5.0, 5.0, 2.5, 4.5},
                        {1, 1, 7, 1, 1, 1}, 5, 0.0, 0.4999999999999997);
  const double p[] = {3.5, 2.1};
  ASSERT_LT(p[0] + h.radius_max, 4.0);
  ASSERT_LT(4.0 - 0x1p-51 - p[0], h.radius_max);
  EXPECT_EQ(h.value(p), 0.0);
  EXPECT_EQ(h.search_work[2], 5.0);  // upper bound of axis 1
  EXPECT_EQ(h.search_work[3], 3.0);  // upper bound of axis 2: trunc(2.6) + 1
}

}  // namespace

namespace {

TEST(MdimEvaluation, RadiusMaxBelowTheFittedOneStillWalksTheWholeBox) {
  // A caller may pass any radius_max: every cell of the box around the point
  // is walked, and nodes in its corners, farther than radius_max but inside
  // their own radius, still count. (Value from an independent computation.)
  std::vector<double> x;
  std::vector<double> f;
  for (int i = 0; i <= 5; ++i) {
    for (int j = 0; j <= 5; ++j) {
      x.push_back(i / 5.0);
      x.push_back(j / 5.0);
      f.push_back(static_cast<double>(((i * 6 + j) * 7919) % 13) / 13.0);
    }
  }
  Fitted fit(2, x, f, 8);
  ASSERT_EQ(fit.fit(5, 35), 0);
  ASSERT_EQ(fit.radius_max, 1.4832396974191326);
  const double p[] = {0.5, 0.5};
  const double fitted_value = fit.value(p);
  fit.radius_max = 0.5;
  EXPECT_EQ(fit.value(p), 0.10308687941211149);
  EXPECT_EQ(fitted_value, 0.10308687941211149);
}

}  // namespace
