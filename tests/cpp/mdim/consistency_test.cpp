// The m-dimensional fit against the planar and trivariate fits. Where the
// three compute the same thing (the radii of influence of nodes without
// near-ties, and quadratic data reproduced) they must agree; where their
// rules differ (here: a tie is judged relative to the previous squared
// distance in m dimensions and to the new one in the plane) the difference
// is pinned down, so that nobody aligns one family with another by mistake.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mdim/fixture.h"
#include "planar/registration.h"
#include "trivariate/registration.h"

namespace {

using mdim_test::Fitted;

// Planar fit of nodes stored 2 x n; returns the status.
int planar_fit(const std::vector<double>& xy, const std::vector<double>& f, int n_fit,
               int n_weight, int n_cell, std::vector<double>& radius_sq,
               std::vector<double>& coef, double& radius_max) {
  const int n = static_cast<int>(f.size());
  std::vector<double> x(n), y(n);
  for (int k = 0; k < n; ++k) {
    x[k] = xy[2 * k];
    y[k] = xy[2 * k + 1];
  }
  std::vector<int> head(static_cast<std::size_t>(n_cell) * n_cell), next(n);
  radius_sq.assign(n, 0.0);
  coef.assign(5 * static_cast<std::size_t>(n), 0.0);
  double x_min, y_min, dx, dy;
  int status = -1;
  qshep2_(&n, x.data(), y.data(), f.data(), &n_fit, &n_weight, &n_cell, head.data(), next.data(),
          &x_min, &y_min, &dx, &dy, &radius_max, radius_sq.data(), coef.data(), &status);
  return status;
}

int trivariate_fit(const std::vector<double>& xyz, const std::vector<double>& f, int n_fit,
                   int n_weight, int n_cell, std::vector<double>& radius_sq,
                   std::vector<double>& coef, double& radius_max) {
  const int n = static_cast<int>(f.size());
  std::vector<double> x(n), y(n), z(n);
  for (int k = 0; k < n; ++k) {
    x[k] = xyz[3 * k];
    y[k] = xyz[3 * k + 1];
    z[k] = xyz[3 * k + 2];
  }
  std::vector<int> head(static_cast<std::size_t>(n_cell) * n_cell * n_cell), next(n);
  radius_sq.assign(n, 0.0);
  coef.assign(9 * static_cast<std::size_t>(n), 0.0);
  double grid_min[3], cell_size[3];
  int status = -1;
  qshep3_(&n, x.data(), y.data(), z.data(), f.data(), &n_fit, &n_weight, &n_cell, head.data(),
          next.data(), grid_min, cell_size, &radius_max, radius_sq.data(), coef.data(), &status);
  return status;
}

std::vector<double> quadratic_data(int m, const std::vector<double>& x) {
  const int n = static_cast<int>(x.size()) / m;
  std::vector<double> f(n);
  for (int k = 0; k < n; ++k) f[k] = mdim_test::quadratic(m, &x[static_cast<std::size_t>(k) * m]);
  return f;
}

TEST(FamilyConsistency, RadiiAndNodalFunctionsAgreeWithThePlanarAndTrivariateFits) {
  struct Case {
    int m, n, n_fit, n_weight, n_cell;
  };
  const Case cases[] = {{2, 300, 13, 19, 10}, {3, 400, 17, 32, 5}};
  for (const Case& k : cases) {
    const std::vector<double> x = mdim_test::random_nodes(k.m, k.n, 40u + k.m);
    const std::vector<double> f = quadratic_data(k.m, x);
    Fitted general(k.m, x, f, k.n_cell);
    ASSERT_EQ(general.fit(k.n_fit, k.n_weight), 0);
    std::vector<double> radius_sq, coef;
    double radius_max = -1.0;
    const int status = k.m == 2 ? planar_fit(x, f, k.n_fit, k.n_weight, k.n_cell, radius_sq,
                                             coef, radius_max)
                                : trivariate_fit(x, f, k.n_fit, k.n_weight, k.n_cell, radius_sq,
                                                 coef, radius_max);
    ASSERT_EQ(status, 0);
    // Same neighbours, same rule for the weight radius: the same bits.
    EXPECT_EQ(general.radius_sq, radius_sq) << "m " << k.m;
    EXPECT_EQ(general.radius_max, radius_max) << "m " << k.m;
    // Both reproduce the quadratic; the coefficient orders are the same
    // (products (1,1), (1,2), (2,2), ... then the linear terms), stored one
    // row per node here and one column per node there.
    const int nq = general.row_len - 1;
    for (int node = 1; node <= k.n; ++node) {
      for (int t = 1; t <= nq; ++t) {
        ASSERT_NEAR(general.c(node, t), coef[static_cast<std::size_t>(node - 1) * nq + (t - 1)],
                    1e-7)
            << "m " << k.m << " node " << node << " coefficient " << t;
      }
    }
  }
}

TEST(FamilyConsistency, NearTieIsJudgedAgainstThePreviousDistanceOnlyInMDimensions) {
  // Around node 1 at the origin, the neighbours' squared distances are
  // 1, 2, ..., 6, then 6 (1 + g) with g just above the tie tolerance, then
  // 8, 9, ...; g is a tie relative to the new distance, (d7 - d6) / d7 < tol,
  // but not relative to the previous one, (d7 - d6) / d6 >= tol.
  const double tol = static_cast<double>(1e-5f);
  const double g = tol * (1.0 + 1e-6);
  std::vector<double> d_sq = {1, 2, 3, 4, 5, 6, 6 * (1 + g), 8, 9, 10, 11, 12};
  std::vector<double> x = {0.0, 0.0};
  for (std::size_t i = 0; i < d_sq.size(); ++i) {
    const double angle = 2.399963229728653 * static_cast<double>(i + 1);  // golden angle
    const double r = std::sqrt(d_sq[i]);
    x.push_back(r * std::cos(angle));
    x.push_back(r * std::sin(angle));
  }
  // The rounding of the coordinates leaves the pair on the two sides of the
  // two rules.
  const auto sq = [&](int k) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; };
  ASSERT_LT((sq(7) - sq(6)) / sq(7), tol);
  ASSERT_GE((sq(7) - sq(6)) / sq(6), tol);

  std::vector<double> f(x.size() / 2);
  for (std::size_t k = 0; k < f.size(); ++k) f[k] = x[2 * k] + 2.0 * x[2 * k + 1];
  const int n_fit = 5, n_weight = 6, n_cell = 2;
  Fitted general(2, x, f, n_cell);
  ASSERT_EQ(general.fit(n_fit, n_weight), 0);
  std::vector<double> radius_sq, coef;
  double radius_max;
  ASSERT_EQ(planar_fit(x, f, n_fit, n_weight, n_cell, radius_sq, coef, radius_max), 0);
  EXPECT_EQ(general.radius_sq[0], sq(7));  // the 7th neighbour starts a new distance
  EXPECT_EQ(radius_sq[0], sq(8));          // the 7th ties with the 6th; the 8th decides
}

}  // namespace
