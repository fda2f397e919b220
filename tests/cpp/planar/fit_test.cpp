// Planar fit: the least-squares row, every status of qshep2_ with what it
// leaves untouched, the radii on a unit lattice, and reproduction of
// polynomial data by the nodal functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "planar/fit.h"
#include "planar/grid.h"
#include "planar_fixture.h"

namespace {

using planar_test::Fit;
using planar_test::kIntSentinel;
using planar_test::kSentinel;
using planar_test::Nodes;

TEST(Setup2, RowsOfTheWorkedNeighbourAndOfNeighboursGivingNothing) {
  struct Case {
    const char* name;
    double cx, cy, cf, ox, oy, of, lin, quad, radius;
    double row[6];
  };
  const Case cases[] = {
      {"unit neighbour", 0, 0, 1, 1, 0, 3, 1, 1, 2, {0.5, 0, 0, 0.5, 0, 1}},
      // d = 1 from (1, 1) to (1, 2) with radius 4: w = 0.75; scales divide.
      {"scaled", 1, 1, 0, 1, 2, -2, 0.5, 0.25, 4, {0, 0, 3, 0, 1.5, -1.5}},
      {"at the fit radius", 0, 0, 1, 2, 0, 3, 1, 1, 2, {0, 0, 0, 0, 0, 0}},
      {"beyond the fit radius", 0, 0, 1, 3, 4, 3, 1, 1, 2, {0, 0, 0, 0, 0, 0}},
      {"at the centre", 0.5, 0.5, 1, 0.5, 0.5, 3, 1, 1, 2, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    double row[6] = {9, 9, 9, 9, 9, 9};
    setup2_(&k.cx, &k.cy, &k.cf, &k.ox, &k.oy, &k.of, &k.lin, &k.quad, &k.radius, row);
    for (int e = 0; e < 6; ++e) EXPECT_DOUBLE_EQ(row[e], k.row[e]) << k.name << " entry " << e;
  }
}

// Fits with the given arguments and expects status 1 with every output
// still holding its sentinel.
void expect_rejected(Fit fit, const char* name) {
  EXPECT_EQ(fit.run(), 1) << name;
  for (int h : fit.cell_head) EXPECT_EQ(h, kIntSentinel) << name;
  for (int t : fit.node_next) EXPECT_EQ(t, kIntSentinel) << name;
  for (double r : fit.radius_sq) EXPECT_EQ(r, kSentinel) << name;
  for (double c : fit.coef) EXPECT_EQ(c, kSentinel) << name;
  EXPECT_EQ(fit.x_min, kSentinel) << name;
  EXPECT_EQ(fit.y_min, kSentinel) << name;
  EXPECT_EQ(fit.cell_dx, kSentinel) << name;
  EXPECT_EQ(fit.cell_dy, kSentinel) << name;
  EXPECT_EQ(fit.radius_max, kSentinel) << name;
}

TEST(Qshep2, BadArgumentsWriteNothing) {
  const Nodes five = planar_test::random_nodes(5, 1);
  const Nodes hundred = planar_test::random_nodes(100, 2);
  Nodes with_nan = planar_test::random_nodes(30, 3);
  with_nan.f[17] = std::numeric_limits<double>::quiet_NaN();
  Nodes with_inf = planar_test::random_nodes(30, 3);
  with_inf.f[0] = -std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    const Nodes* nodes;
    int n_fit, n_weight, n_cell;
  };
  const Case cases[] = {
      {"five nodes", &five, 5, 1, 2},
      {"n_fit 4", &hundred, 4, 9, 3},
      {"n_weight 0", &hundred, 13, 0, 3},
      {"n_cell 0", &hundred, 13, 19, 0},
      {"n_fit 41", &hundred, 41, 19, 3},
      {"n_weight 41", &hundred, 13, 41, 3},
      {"NaN data value", &with_nan, 13, 19, 3},
      {"infinite data value", &with_inf, 13, 19, 3},
  };
  for (const Case& k : cases) expect_rejected(Fit(*k.nodes, k.n_fit, k.n_weight, k.n_cell), k.name);
  // n_weight beyond n_nodes - 1 while 40 would allow it.
  expect_rejected(Fit(planar_test::random_nodes(10, 4), 5, 10, 2), "n_weight 10 of 10");
}

TEST(Qshep2, CoincidingNodesStopAtTheFirstNodeThatMeetsItsTwin) {
  Nodes nodes = planar_test::random_nodes(20, 7);
  nodes.x[4] = nodes.x[3];
  nodes.y[4] = nodes.y[3];
  Fit fit(nodes, 5, 8, 3);
  ASSERT_EQ(fit.run(), 2);
  // Grid lists built; nodes 1..3 fitted; node 4 and its twin left marked.
  EXPECT_NE(fit.cell_head[0], kIntSentinel);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_GT(fit.radius_sq[k - 1], 0.0) << k;
    EXPECT_NE(fit.coef[5 * (k - 1)], kSentinel) << k;
  }
  for (int k = 4; k <= 20; ++k) {
    EXPECT_EQ(fit.radius_sq[k - 1], kSentinel) << k;
    for (int e = 0; e < 5; ++e) EXPECT_EQ(fit.coef[5 * (k - 1) + e], kSentinel) << k;
  }
  EXPECT_LT(fit.node_next[3], 0);
  EXPECT_LT(fit.node_next[4], 0);
  EXPECT_EQ(fit.x_min, kSentinel);
  EXPECT_EQ(fit.y_min, kSentinel);
  EXPECT_EQ(fit.cell_dx, kSentinel);
  EXPECT_EQ(fit.cell_dy, kSentinel);
  EXPECT_EQ(fit.radius_max, kSentinel);
}

TEST(Qshep2, DegenerateExtentReportsTheFrameOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int axis;      // 0: x, 1: y
    double value;  // given to every node on that axis (NaN: to one node)
  };
  const Case cases[] = {
      {"horizontal line", 1, 0.25},
      {"vertical line", 0, -3.0},
      {"NaN coordinate", 0, nan},
      {"infinite coordinate", 1, std::numeric_limits<double>::infinity()},
  };
  for (const Case& k : cases) {
    Nodes nodes = planar_test::random_nodes(12, 8);
    std::vector<double>& axis = k.axis == 0 ? nodes.x : nodes.y;
    if (std::isfinite(k.value)) {
      for (double& v : axis) v = k.value;
    } else {
      axis[6] = k.value;
    }
    Fit fit(nodes, 5, 5, 3);
    EXPECT_EQ(fit.run(), 3) << k.name;
    EXPECT_NE(fit.x_min, kSentinel) << k.name;
    EXPECT_NE(fit.y_min, kSentinel) << k.name;
    EXPECT_NE(fit.cell_dx, kSentinel) << k.name;
    EXPECT_NE(fit.cell_dy, kSentinel) << k.name;
    EXPECT_EQ(fit.radius_max, kSentinel) << k.name;
    for (int h : fit.cell_head) EXPECT_EQ(h, kIntSentinel) << k.name;
    for (int t : fit.node_next) EXPECT_EQ(t, kIntSentinel) << k.name;
    for (double r : fit.radius_sq) EXPECT_EQ(r, kSentinel) << k.name;
    for (double c : fit.coef) EXPECT_EQ(c, kSentinel) << k.name;
    if (std::isfinite(k.value)) {
      EXPECT_EQ(k.axis == 0 ? fit.cell_dx : fit.cell_dy, 0.0) << k.name;
      EXPECT_EQ(k.axis == 0 ? fit.x_min : fit.y_min, k.value) << k.name;
    }
  }
}

TEST(Qshep2, SystemSingularEvenAfterDampingFailsAtItsNode) {
  // Nodes on a diagonal line: the two slopes cannot be told apart, which no
  // damping of the second-order terms repairs.
  Nodes nodes;
  for (int m = 0; m < 10; ++m) {
    nodes.x.push_back(0.1 * m + 0.01 * m * m);
    nodes.y.push_back(nodes.x.back());
    nodes.f.push_back(m);
  }
  Fit fit(nodes, 5, 5, 3);
  ASSERT_EQ(fit.run(), 3);
  EXPECT_EQ(fit.x_min, 0.0);
  EXPECT_EQ(fit.y_min, 0.0);
  EXPECT_GT(fit.cell_dx, 0.0);
  EXPECT_GT(fit.cell_dy, 0.0);
  EXPECT_EQ(fit.radius_max, kSentinel);
  EXPECT_NE(fit.cell_head[0], kIntSentinel);
  EXPECT_GT(fit.radius_sq[0], 0.0);  // radius of the node being fitted is written
  for (int k = 2; k <= 10; ++k) EXPECT_EQ(fit.radius_sq[k - 1], kSentinel) << k;
  for (double c : fit.coef) EXPECT_EQ(c, kSentinel);
  EXPECT_LT(fit.node_next[0], 0);  // node 1 still marked
}

// Fit of one node on a freshly built grid, for the quantities the arrays do
// not show.
tavik::planar::NodeFit fit_one(const Nodes& nodes, int k, int n_fit, int n_weight, int n_cell) {
  std::vector<int> head(n_cell * n_cell), next(nodes.size());
  tavik::planar::GridFrame frame;
  EXPECT_EQ(tavik::planar::build_grid(nodes.size(), nodes.x.data(), nodes.y.data(), n_cell,
                                      head.data(), next.data(), frame),
            0);
  const int limit = std::min(40, nodes.size() - 1);
  const std::vector<int> unmarked = next;
  const tavik::planar::NodeFit out =
      tavik::planar::fit_node(k, nodes.x.data(), nodes.y.data(), nodes.f.data(), limit, n_fit,
                              n_weight, n_cell, head.data(), next.data(), frame);
  if (out.status == 0) {
    EXPECT_EQ(next, unmarked);
  }
  return out;
}

TEST(Qshep2, LatticeCentreFixesItsRadiiPastTheTies) {
  // Squared distances from the centre of a 5 x 5 unit lattice: 1 (x4),
  // 2 (x4), 4 (x4), 5 (x8), 8 (x4).
  Nodes nodes = planar_test::lattice(5);
  const tavik::planar::NodeFit centre = fit_one(nodes, 13, 5, 9, 3);
  ASSERT_EQ(centre.status, 0);
  EXPECT_EQ(centre.fit_radius, 2.0);
  EXPECT_EQ(centre.equation_count, 8);
  EXPECT_EQ(centre.mean_dist_sq, 1.5);
  EXPECT_EQ(centre.radius_sq, 5.0);
  EXPECT_EQ(centre.candidate_count, 13);
  EXPECT_FALSE(centre.damped);

  Fit fit(nodes, 5, 9, 3);
  ASSERT_EQ(fit.run(), 0);
  EXPECT_EQ(fit.radius_sq[12], 5.0);
  for (int t : fit.node_next) EXPECT_GT(t, 0);  // no marks left
  for (int k = 1; k <= 25; ++k) {
    const tavik::planar::NodeFit one = fit_one(nodes, k, 5, 9, 3);
    EXPECT_EQ(one.radius_sq, fit.radius_sq[k - 1]) << k;
    for (int e = 0; e < 5; ++e) EXPECT_EQ(one.coef[e], fit.coef[5 * (k - 1) + e]) << k;
  }
  double largest = 0;
  for (double r : fit.radius_sq) largest = std::max(largest, r);
  EXPECT_EQ(fit.radius_max, std::sqrt(largest));
}

TEST(Qshep2, SingularSystemTakesInFartherNeighboursUntilItIsRegular) {
  // Node 1 at the origin with its eight nearest neighbours on the x axis:
  // nothing fixes the y terms until off-axis neighbours enter. Squared
  // distances: 1, 1, 4, 4, 9, 9, 16, 16, then 25.25 (A), 27.29 (B),
  // 31.25 (C), 60.5 (D).
  Nodes nodes{{0, 1, -1, 2, -2, 3, -3, 4, -4, 0.5, -0.5, 1, 5.5},
              {0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5.2, -5.5, 5.5},
              std::vector<double>(13, 0.0)};
  planar_test::set_data(nodes, [](double x, double y) { return 2 - x + 0.5 * y; });
  const tavik::planar::NodeFit one = fit_one(nodes, 1, 5, 5, 3);
  ASSERT_EQ(one.status, 0);
  // The first fit radius 4 takes in six axis nodes; extensions pass the tie
  // at 16, then take A, B and C in one at a time, each time collecting the
  // next neighbour to set the radius.
  EXPECT_EQ(one.radius_sq, 16.0);
  EXPECT_EQ(one.mean_dist_sq, 28.0 / 6);
  EXPECT_EQ(one.equation_count, 11);
  EXPECT_EQ(one.candidate_count, 12);
  EXPECT_EQ(one.fit_radius, std::sqrt(60.5));
  EXPECT_FALSE(one.damped);
  EXPECT_NEAR(one.coef[3], -1.0, 1e-12);
  EXPECT_NEAR(one.coef[4], 0.5, 1e-12);
  for (int e = 0; e < 3; ++e) EXPECT_NEAR(one.coef[e], 0.0, 1e-12);
}

TEST(Qshep2, SixNodesUseAllFiveNeighboursWithGrownRadiiAndDamping) {
  Nodes nodes = planar_test::random_nodes(6, 21);
  Fit fit(nodes, 5, 5, 2);
  ASSERT_EQ(fit.run(), 0);
  for (int k = 1; k <= 6; ++k) {
    const tavik::planar::NodeFit one = fit_one(nodes, k, 5, 5, 2);
    ASSERT_EQ(one.status, 0);
    // The farthest other node gives d^2(5).
    double far = 0;
    for (int m = 1; m <= 6; ++m) {
      const double dx = nodes.x[m - 1] - nodes.x[k - 1], dy = nodes.y[m - 1] - nodes.y[k - 1];
      far = std::max(far, dx * dx + dy * dy);
    }
    EXPECT_EQ(one.candidate_count, 5);
    EXPECT_EQ(one.equation_count, 5);
    EXPECT_TRUE(one.damped);
    EXPECT_EQ(one.radius_sq, tavik::planar::kRadiusGrowth * far);
    EXPECT_EQ(one.fit_radius, std::sqrt(tavik::planar::kRadiusGrowth * far));
    EXPECT_EQ(fit.radius_sq[k - 1], one.radius_sq);
  }
}

TEST(Qshep2, NodalFunctionsReproducePolynomialData) {
  struct Poly {
    const char* name;
    double a, b, c, xx, xy, yy;  // a + b x + c y + xx x^2 + xy x y + yy y^2
  };
  const Poly polys[] = {
      {"constant", 2.5, 0, 0, 0, 0, 0},
      {"linear", -1, 3, 0.5, 0, 0, 0},
      {"quadratic", 1, 2, -3, 0.5, -1.25, 2},
  };
  for (const Poly& q : polys) {
    Nodes nodes = planar_test::random_nodes(120, 31);
    planar_test::set_data(nodes, [&](double x, double y) {
      return q.a + q.b * x + q.c * y + q.xx * x * x + q.xy * x * y + q.yy * y * y;
    });
    Fit fit(nodes, 13, 19, 6);
    ASSERT_EQ(fit.run(), 0) << q.name;
    int undamped = 0;
    for (int k = 1; k <= nodes.size(); ++k) {
      const double xk = nodes.x[k - 1], yk = nodes.y[k - 1];
      const double* c = &fit.coef[5 * (k - 1)];
      const double want[5] = {q.xx, q.xy, q.yy, q.b + 2 * q.xx * xk + q.xy * yk,
                              q.c + q.xy * xk + 2 * q.yy * yk};
      const bool quadratic = q.xx != 0 || q.xy != 0 || q.yy != 0;
      if (q.b == 0 && q.c == 0 && !quadratic) {
        for (int e = 0; e < 5; ++e) EXPECT_EQ(c[e], 0.0) << q.name << " node " << k;
        continue;
      }
      // Damping pulls second-order terms toward 0, so only undamped nodes
      // reproduce a quadratic.
      if (quadratic && fit_one(nodes, k, 13, 19, 6).damped) continue;
      ++undamped;
      for (int e = 0; e < 5; ++e) {
        EXPECT_NEAR(c[e], want[e], 1e-9 * (1 + std::fabs(want[e]))) << q.name << " node " << k;
      }
    }
    if (q.xx != 0) {
      EXPECT_GT(undamped, 100) << q.name;
    }
  }
}

}  // namespace
