// Inputs at the edges of the integer and floating-point ranges that once
// went wrong: a search box whose lower limit rounded past the far edge of
// the grid, and a node count whose predecessor does not fit in 32 bits.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "planar/registration.h"
#include "trivariate/registration.h"

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// Node 2 spans the x extent to the overflow threshold, so the other two
// nodes share the top cell column and x - x_min rounds to the full extent.
// From the origin, node 3 (distance 1) is nearer than node 1 (distance 5).
TEST(EdgeInputs, PlanarSearchNearOverflowFindsTheNearestNode) {
  const std::vector<double> x = {5.0, -kMax, 0.0}, y = {0.0, -2.0, 1.0};
  int n = 3, n_cell = 16, status = -1;
  std::vector<int> head(n_cell * n_cell), next(n);
  double x_min, y_min, dx, dy;
  store2_(&n, x.data(), y.data(), &n_cell, head.data(), next.data(), &x_min, &y_min, &dx, &dy,
          &status);
  ASSERT_EQ(status, 0);
  const double q = 0.0;
  int node = -1;
  double d2 = -1;
  getnp2_(&q, &q, x.data(), y.data(), &n, &n_cell, head.data(), next.data(), &x_min, &y_min,
          &dx, &dy, &node, &d2);
  EXPECT_EQ(node, 3);
  EXPECT_EQ(d2, 1.0);
}

TEST(EdgeInputs, TrivariateSearchNearOverflowFindsTheNearestNode) {
  const std::vector<double> x = {5.0, -kMax, 0.0}, y = {0.0, -2.0, 1.0}, z = {0.0, -2.0, 0.0};
  int n = 3, n_cell = 8, status = -1;
  std::vector<int> head(n_cell * n_cell * n_cell), next(n);
  std::vector<double> grid_min(3), cell_size(3);
  store3_(&n, x.data(), y.data(), z.data(), &n_cell, head.data(), next.data(), grid_min.data(),
          cell_size.data(), &status);
  ASSERT_EQ(status, 0);
  const double q = 0.0;
  int node = -1;
  double d2 = -1;
  getnp3_(&n, &q, &q, &q, x.data(), y.data(), z.data(), &n_cell, head.data(), next.data(),
          grid_min.data(), cell_size.data(), &node, &d2);
  EXPECT_EQ(node, 3);
  EXPECT_EQ(d2, 1.0);
}

// n_nodes - 1 of the most negative count is below the 32-bit range: still a
// bad count (status 1, nothing written), not a failed grid (status 3).
TEST(EdgeInputs, PlanarFitRefusesTheMostNegativeNodeCount) {
  int n = std::numeric_limits<int>::min(), n_fit = 5, n_weight = 5, n_cell = 1, status = -1;
  int head = -7, next = -7;
  double x = 0, y = 0, f = 0, x_min = -7, y_min = -7, dx = -7, dy = -7, rmax = -7, rsq = -7,
         coef = -7;
  qshep2_(&n, &x, &y, &f, &n_fit, &n_weight, &n_cell, &head, &next, &x_min, &y_min, &dx, &dy,
          &rmax, &rsq, &coef, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(x_min, -7);
  EXPECT_EQ(dx, -7);
  EXPECT_EQ(rmax, -7);
  EXPECT_EQ(head, -7);
}

}  // namespace
