// Evaluation and batch routines: interpolation at nodes, reproduction of
// quadratics, the gradient against central differences, points reached by
// one node or by none, invalid input, the weight just inside a radius, the
// batch layouts and statuses, and bit-identical repeated calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <random>

#include "../blend_lists.h"
#include "fixtures.h"
#include "trivariate/blend.h"
#include "trivariate/registration.h"

namespace {

using trivariate_test::Fit;
using trivariate_test::Nodes;
using trivariate_test::Quadratic;

const Quadratic kQuadratic{-0.25, 1.5, -2.0, 0.5, 1.0, 2.0, -0.75, -1.25, 0.5, 3.0};

double smooth(double x, double y, double z) { return std::exp(x) * std::cos(2 * y) + z * z * y; }

Fit fitted(const std::function<double(double, double, double)>& fun, unsigned seed, int n = 100) {
  Fit fit(trivariate_test::random_nodes(n, seed, fun), 17, 32, 3);
  EXPECT_EQ(fit.run(), 0);
  return fit;
}

TEST(Qs3Evaluation, AtNodesValueIsDataAndGradientIsNodalGradient) {
  const Fit fit = fitted(smooth, 21);
  for (int k = 0; k < fit.n(); ++k) {
    const double px = fit.nodes.x[k], py = fit.nodes.y[k], pz = fit.nodes.z[k];
    EXPECT_EQ(fit.value(px, py, pz), fit.nodes.f[k]);
    double out[4];
    ASSERT_EQ(fit.gradient(px, py, pz, out), 0);
    EXPECT_EQ(out[0], fit.nodes.f[k]);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(out[1 + a], fit.coef[9 * k + 6 + a]);
  }
}

TEST(Qs3Evaluation, QuadraticDataIsReproducedWithItsGradient) {
  const Fit fit = fitted(kQuadratic, 22);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(0.05, 0.95);
  for (int trial = 0; trial < 200; ++trial) {
    const double px = u(gen), py = u(gen), pz = u(gen);
    double out[4], g[3];
    ASSERT_EQ(fit.gradient(px, py, pz, out), 0);
    kQuadratic.gradient(px, py, pz, g);
    const double v = kQuadratic(px, py, pz);
    EXPECT_NEAR(fit.value(px, py, pz), v, 1e-11);
    EXPECT_NEAR(out[0], v, 1e-11);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(out[1 + a], g[a], 1e-9);
  }
}

TEST(Qs3Evaluation, GradientMatchesCentralDifferences) {
  const Fit fit = fitted(smooth, 23, 150);
  std::mt19937 gen(8);
  std::uniform_real_distribution<double> u(0.1, 0.9);
  const double h = 1e-6;
  for (int trial = 0; trial < 100; ++trial) {
    const double p[3] = {u(gen), u(gen), u(gen)};
    double out[4];
    ASSERT_EQ(fit.gradient(p[0], p[1], p[2], out), 0);
    // The two routines form Q_l(p) in different orders.
    EXPECT_NEAR(out[0], fit.value(p[0], p[1], p[2]), 1e-14);
    for (int a = 0; a < 3; ++a) {
      double lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
      lo[a] -= h;
      hi[a] += h;
      const double diff =
          (fit.value(hi[0], hi[1], hi[2]) - fit.value(lo[0], lo[1], lo[2])) / (2 * h);
      EXPECT_NEAR(out[1 + a], diff, 2e-6 * (1 + std::fabs(diff))) << "axis " << a;
    }
  }
}

// Ten nodes spread over [-10, 10]^3 with hand-set radii and coefficients,
// for points whose covering nodes are chosen by the test.
Fit hand_made(const std::vector<double>& radius_sq, double radius_max) {
  Nodes nodes;
  const double corners[8][3] = {{-10, -10, -10}, {10, -10, -10}, {-10, 10, -10}, {10, 10, -10},
                                {-10, -10, 10},  {10, -10, 10},  {-10, 10, 10},  {10, 10, 10}};
  for (const auto& c : corners) nodes.add(c[0], c[1], c[2], 50.0);
  nodes.add(0.5, 0.25, -0.5, 2.0);
  nodes.add(-1.0, 0.75, 0.25, -3.0);
  Fit fit(nodes, 9, 9, 4);
  const int n = nodes.size();
  double gmin[3], size[3];
  int status = -1;
  store3_(&n, fit.nodes.x.data(), fit.nodes.y.data(), fit.nodes.z.data(), &fit.n_cell,
          fit.cell_head.data(), fit.node_next.data(), gmin, size, &status);
  EXPECT_EQ(status, 0);
  fit.grid_min.assign(gmin, gmin + 3);
  fit.cell_size.assign(size, size + 3);
  fit.radius_sq = radius_sq;
  fit.radius_max = radius_max;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < 9; ++i) fit.coef[9 * k + i] = 0.1 * (i + 1) * (k % 2 ? 1 : -1);
  return fit;
}

TEST(Qs3Evaluation, PointReachedByOneNodeGetsThatNodesQuadratic) {
  std::vector<double> rsq(10, 1e-4);
  rsq[8] = 4.0;  // only node 9 reaches the test points
  const Fit fit = hand_made(rsq, 2.0);
  const double* c = &fit.coef[9 * 8];
  const double points[][3] = {{0.6, 0.1, -0.2}, {1.5, 0.25, -0.5}, {0.5, -1.2, 0.3}};
  for (const auto& p : points) {
    const double dx = p[0] - 0.5, dy = p[1] - 0.25, dz = p[2] + 0.5;
    const double q = 2.0 + c[0] * dx * dx + c[1] * dx * dy + c[2] * dy * dy + c[3] * dx * dz +
                     c[4] * dy * dz + c[5] * dz * dz + c[6] * dx + c[7] * dy + c[8] * dz;
    const double g[3] = {2 * c[0] * dx + c[1] * dy + c[3] * dz + c[6],
                         c[1] * dx + 2 * c[2] * dy + c[4] * dz + c[7],
                         c[3] * dx + c[4] * dy + 2 * c[5] * dz + c[8]};
    EXPECT_DOUBLE_EQ(fit.value(p[0], p[1], p[2]), q);
    double out[4];
    ASSERT_EQ(fit.gradient(p[0], p[1], p[2], out), 0);
    EXPECT_DOUBLE_EQ(out[0], q);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(out[1 + a], g[a], 1e-13);
  }
  // Exactly on the radius of node 9: no contribution, nothing reaches.
  double out[4] = {9, 9, 9, 9};
  EXPECT_EQ(fit.value(2.5, 0.25, -0.5), 0.0);
  EXPECT_EQ(fit.gradient(2.5, 0.25, -0.5, out), 2);
  for (double v : out) EXPECT_EQ(v, 0.0);
}

TEST(Qs3Evaluation, PointsOutOfReachGiveZeroAndStatus2) {
  const Fit fit = fitted(smooth, 24);
  const double far = 1.0 + fit.radius_max + 1.0;
  const double nan = std::nan("");
  const double points[][3] = {{far, 0.5, 0.5}, {0.5, -far, 0.5}, {0.5, 0.5, 40},
                              {HUGE_VAL, 0.5, 0.5}, {nan, 0.5, 0.5}};
  for (const auto& p : points) {
    EXPECT_EQ(fit.value(p[0], p[1], p[2]), 0.0);
    double out[4] = {9, 9, 9, 9};
    EXPECT_EQ(fit.gradient(p[0], p[1], p[2], out), 2);
    for (double v : out) EXPECT_EQ(v, 0.0);
  }
  // Inside the grid box but outside every (tiny) radius.
  const Fit tiny = hand_made(std::vector<double>(10, 1e-4), 0.01);
  double out[4] = {9, 9, 9, 9};
  EXPECT_EQ(tiny.value(3, 3, 3), 0.0);
  EXPECT_EQ(tiny.gradient(3, 3, 3, out), 2);
  for (double v : out) EXPECT_EQ(v, 0.0);
}

TEST(Qs3Evaluation, InvalidInputGivesZeroOrStatus1WithOutputsUntouched) {
  const Fit good = fitted(smooth, 25);
  const std::function<void(Fit&)> breakers[] = {
      [](Fit& f) { f.nodes = trivariate_test::random_nodes(9, 1, smooth); },
      [](Fit& f) { f.n_cell = 0; },
      [](Fit& f) { f.n_cell = 1291; },
      [](Fit& f) { f.cell_size[1] = 0.0; },
      [](Fit& f) { f.cell_size[2] = -0.5; },
      [](Fit& f) { f.cell_size[0] = std::nan(""); },
      [](Fit& f) { f.radius_max = -1.0; },
      [](Fit& f) { f.radius_max = std::nan(""); },
  };
  for (const auto& breaker : breakers) {
    Fit fit = good;
    breaker(fit);
    EXPECT_EQ(fit.value(0.5, 0.5, 0.5), 0.0);
    double out[4] = {9, 8, 7, 6};
    EXPECT_EQ(fit.gradient(0.5, 0.5, 0.5, out), 1);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 7);
    EXPECT_EQ(out[3], 6);
  }
}

TEST(Qs3Evaluation, NegativeWeightJustInsideARadiusCountsAsZero) {
  // rho = 5.483232506435711: at squared distance 5.4832325064356073 the
  // weight formula rounds to -5.9e-17, at 5.4832325064356091 to +5.9e-17.
  // Nodes 9 and 10 are the only ones reaching the origin; without the
  // clamp their weights nearly cancel and the value explodes.
  const double rho = 5.483232506435711;
  std::vector<double> rsq(10, 1e-4);
  rsq[8] = rho;
  rsq[9] = rho;
  Fit fit = hand_made(rsq, std::sqrt(rho));
  fit.nodes.x[8] = 2.3416303095142084;
  fit.nodes.y[8] = fit.nodes.z[8] = 0.0;
  fit.nodes.x[9] = -2.3416303095142088;
  fit.nodes.y[9] = fit.nodes.z[9] = 0.0;
  fit.nodes.f[8] = 100.0;
  fit.nodes.f[9] = 1.0;
  std::fill(fit.coef.begin(), fit.coef.end(), 0.0);
  ASSERT_LT(fit.nodes.x[8] * fit.nodes.x[8], rho);
  // Rebuild the grid for the moved nodes.
  const int n = fit.n();
  double gmin[3], size[3];
  int status = -1;
  store3_(&n, fit.nodes.x.data(), fit.nodes.y.data(), fit.nodes.z.data(), &fit.n_cell,
          fit.cell_head.data(), fit.node_next.data(), gmin, size, &status);
  ASSERT_EQ(status, 0);
  fit.grid_min.assign(gmin, gmin + 3);
  fit.cell_size.assign(size, size + 3);

  EXPECT_DOUBLE_EQ(fit.value(0, 0, 0), 1.0);
  double out[4];
  ASSERT_EQ(fit.gradient(0, 0, 0, out), 0);
  EXPECT_DOUBLE_EQ(out[0], 1.0);
  for (int a = 1; a < 4; ++a) EXPECT_EQ(out[a], 0.0);

  // With only the node whose weight rounds negative, nothing reaches.
  fit.radius_sq[9] = 1e-4;
  EXPECT_EQ(fit.value(0, 0, 0), 0.0);
  EXPECT_EQ(fit.gradient(0, 0, 0, out), 2);
}

struct Batch {
  Fit fit;
  std::vector<double> xe, ye, ze, f_eval;
  Batch(Fit f, std::vector<double> x, std::vector<double> y, std::vector<double> z, int cols)
      : fit(std::move(f)), xe(std::move(x)), ye(std::move(y)), ze(std::move(z)) {
    f_eval.assign(xe.size() * cols, Fit::sentinel);
  }
  int run(bool gradients) {
    const int n = fit.n(), n_eval = static_cast<int>(xe.size());
    auto routine = gradients ? shepq3g_ : shepq3_;
    routine(&n, fit.nodes.x.data(), fit.nodes.y.data(), fit.nodes.z.data(),
            fit.nodes.f.data(), &n_eval, xe.data(), ye.data(), ze.data(), f_eval.data(),
            &fit.n_fit, &fit.n_weight, &fit.n_cell, fit.cell_head.data(),
            fit.node_next.data(), fit.grid_min.data(), fit.cell_size.data(), &fit.radius_max,
            fit.radius_sq.data(), fit.coef.data(), &fit.status);
    return fit.status;
  }
};

TEST(Shepq3, BatchesMatchSingleEvaluationsInTheirLayouts) {
  const Nodes nodes = trivariate_test::random_nodes(60, 26, smooth);
  const std::vector<double> xe = {0.2, 0.5, 0.7}, ye = {0.3, 0.5, 0.1}, ze = {0.9, 0.5, 0.4};
  Fit reference(nodes, 13, 19, 3);
  ASSERT_EQ(reference.run(), 0);

  Batch values(Fit(nodes, 13, 19, 3), xe, ye, ze, 1);
  ASSERT_EQ(values.run(false), 0);
  Batch grads(Fit(nodes, 13, 19, 3), xe, ye, ze, 4);
  ASSERT_EQ(grads.run(true), 0);
  EXPECT_EQ(grads.fit.coef, reference.coef);
  EXPECT_EQ(grads.fit.radius_max, reference.radius_max);
  for (int i = 0; i < 3; ++i) {
    double out[4];
    ASSERT_EQ(reference.gradient(xe[i], ye[i], ze[i], out), 0);
    EXPECT_EQ(values.f_eval[i], reference.value(xe[i], ye[i], ze[i]));
    // Values in elements 1-3, then d/dx, d/dy, d/dz in blocks of three.
    for (int col = 0; col < 4; ++col) EXPECT_EQ(grads.f_eval[i + 3 * col], out[col]);
  }
}

TEST(Shepq3, StatusIsTheFitsOrTheLastPointsOnly) {
  const Nodes nodes = trivariate_test::random_nodes(60, 27, smooth);
  const double far = 50.0;
  {  // A failed fit evaluates nothing.
    for (bool gradients : {false, true}) {
      Batch b(Fit(nodes, 5, 19, 3), {0.5}, {0.5}, {0.5}, gradients ? 4 : 1);
      EXPECT_EQ(b.run(gradients), 1);
      for (double v : b.f_eval) EXPECT_EQ(v, Fit::sentinel);
    }
  }
  {  // Last point out of reach: status 2 and a row of zeros.
    Batch b(Fit(nodes, 13, 19, 3), {0.5, far}, {0.5, 0.5}, {0.5, 0.5}, 4);
    EXPECT_EQ(b.run(true), 2);
    EXPECT_NE(b.f_eval[0], 0.0);
    for (int col = 0; col < 4; ++col) EXPECT_EQ(b.f_eval[1 + 2 * col], 0.0);
  }
  {  // An earlier point out of reach does not show in the status.
    Batch b(Fit(nodes, 13, 19, 3), {far, 0.5}, {0.5, 0.5}, {0.5, 0.5}, 4);
    EXPECT_EQ(b.run(true), 0);
    for (int col = 0; col < 4; ++col) EXPECT_EQ(b.f_eval[2 * col], 0.0);
  }
  {  // No points: the fit's status; values only: always the fit's status.
    Batch none(Fit(nodes, 13, 19, 3), {}, {}, {}, 4);
    EXPECT_EQ(none.run(true), 0);
    Batch b(Fit(nodes, 13, 19, 3), {far}, {0.5}, {0.5}, 1);
    EXPECT_EQ(b.run(false), 0);
    EXPECT_EQ(b.f_eval[0], 0.0);
  }
}

TEST(Trivariate, IdenticalCallsGiveBitIdenticalOutputs) {
  const Nodes nodes = trivariate_test::random_nodes(80, 28, smooth);
  const std::vector<double> xe = {0.1, 0.4, 0.8, 0.35}, ye = {0.2, 0.9, 0.5, 0.35},
                            ze = {0.7, 0.3, 0.5, 0.35};
  // Each entry runs one routine on fresh arrays and returns every output.
  const std::function<std::vector<double>()> runs[] = {
      [&] {
        Fit f(nodes, 13, 19, 3);
        f.run();
        std::vector<double> out = f.coef;
        out.insert(out.end(), f.radius_sq.begin(), f.radius_sq.end());
        out.push_back(f.radius_max);
        for (int v : f.cell_head) out.push_back(v);
        for (int v : f.node_next) out.push_back(v);
        return out;
      },
      [&] {
        Batch b(Fit(nodes, 13, 19, 3), xe, ye, ze, 4);
        b.run(true);
        return b.f_eval;
      },
      [&] {
        Batch b(Fit(nodes, 9, 9, 5), xe, ye, ze, 1);
        b.run(false);
        return b.f_eval;
      },
  };
  for (const auto& run : runs) {
    const std::vector<double> first = run();
    // Something else in between must not matter.
    Batch other(Fit(trivariate_test::random_nodes(30, 99, smooth), 9, 9, 2), xe, ye, ze, 4);
    other.run(true);
    const std::vector<double> second = run();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  }
}

}  // namespace

namespace {

TEST(Qs3Evaluation, DamagedGridsAreWalkedSafely) {
  // Arrays of a fit that stopped with marks, and grids whose lists point
  // outside the nodes or run in a circle: evaluation stays in bounds and
  // ends.
  Nodes nodes = trivariate_test::random_nodes(40, 30, smooth);
  nodes.x[20] = nodes.x[10];
  nodes.y[20] = nodes.y[10];
  nodes.z[20] = nodes.z[10];
  Fit failed(nodes, 9, 12, 3);
  ASSERT_EQ(failed.run(), 2);
  {  // The failed fit leaves corner and extents unwritten: take them from a clean grid.
    std::vector<int> head(failed.cell_head.size()), next(40);
    int n = 40, status = -1;
    store3_(&n, nodes.x.data(), nodes.y.data(), nodes.z.data(), &failed.n_cell, head.data(),
            next.data(), failed.grid_min.data(), failed.cell_size.data(), &status);
    ASSERT_EQ(status, 0);
  }
  failed.radius_max = 0.5;
  for (int k = 10; k < 40; ++k) failed.radius_sq[k] = 0.04;
  const std::function<void(Fit&)> damages[] = {
      [](Fit&) {},
      [](Fit& f) { f.node_next[3] = 41; },
      [](Fit& f) { f.node_next[5] = 0; },
      [](Fit& f) { f.cell_head[0] = -7; },
      [](Fit& f) {
        for (int& h : f.cell_head) h = h == 0 ? 99 : h;
      },
      [](Fit& f) {
        for (int m = 0; m < 40; ++m) f.node_next[m] = (m + 1) % 40 + 1;  // one big cycle
      },
  };
  for (const auto& damage : damages) {
    Fit fit = failed;
    damage(fit);
    double out[4];
    for (double p : {0.1, 0.5, 0.9}) {
      const double v = fit.value(p, p, p);
      const int status = fit.gradient(p, p, p, out);
      EXPECT_TRUE(status == 0 || status == 2);
      EXPECT_FALSE(std::isinf(v));
    }
  }
}

TEST(Qshep3, NonFiniteDataValuesAreRefusedBeforeAnythingIsWritten) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    Fit fit(trivariate_test::random_nodes(200, 31, smooth), 9, 9, 4);
    fit.nodes.f[50] = bad;
    EXPECT_EQ(fit.run(), 1);
    const Fit untouched(fit.nodes, 9, 9, 4);
    EXPECT_EQ(fit.cell_head, untouched.cell_head);
    EXPECT_EQ(fit.node_next, untouched.node_next);
    EXPECT_EQ(fit.grid_min, untouched.grid_min);
    EXPECT_EQ(fit.radius_sq, untouched.radius_sq);
    EXPECT_EQ(fit.coef, untouched.coef);
    EXPECT_EQ(fit.radius_max, Fit::sentinel);
  }
}

}  // namespace

namespace {

TEST(Qs3Evaluation, RadiusMaxBelowTheLargestRadiusStillWalksTheWholeCube) {
  // A caller may pass any radius_max >= 0: every cell of the cube around the
  // point is walked, so node 1 in the corner cell (1, 1, 1), 9.4 away but
  // inside its own radius of 14.1, still counts although radius_max is 5.
  std::vector<double> x, y, z;
  for (int k = 0; k < 10; ++k) {
    for (int j = 0; j < 10; ++j) {
      for (int i = 0; i < 10; ++i) {
        x.push_back(i);
        y.push_back(j);
        z.push_back(k);
      }
    }
  }
  const int n = 1000, n_cell = 9;
  std::vector<int> head(729), next(n);
  double grid_min[3], cell_size[3];
  int status = -1;
  store3_(&n, x.data(), y.data(), z.data(), &n_cell, head.data(), next.data(), grid_min,
          cell_size, &status);
  ASSERT_EQ(status, 0);
  std::vector<double> f(n, 1.0), radius_sq(n, 0.0), coef(9 * n, 0.0);
  radius_sq[0] = 200.0;
  const double radius_max = 5.0, px = 5.25, py = 5.5, pz = 5.5;
  EXPECT_EQ(qs3val_(&px, &py, &pz, &n, x.data(), y.data(), z.data(), f.data(), &n_cell,
                    head.data(), next.data(), grid_min, cell_size, &radius_max, radius_sq.data(),
                    coef.data()),
            1.0);
  double value = -1, gx = -1, gy = -1, gz = -1;
  qs3grd_(&px, &py, &pz, &n, x.data(), y.data(), z.data(), f.data(), &n_cell, head.data(),
          next.data(), grid_min, cell_size, &radius_max, radius_sq.data(), coef.data(), &value,
          &gx, &gy, &gz, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(value, 1.0);
}

// Blending a list at once gives the bits of blend_value() node by node:
// lists of every length up to 13, nodes outside their radius, a node on
// its radius, and an exact hit anywhere in a group.
TEST(BlendValues, GivesTheSumsOfTheNodeByNodeBlend) {
  const auto fun = [](double x, double y, double z) { return std::sin(3 * x) + y * z; };
  Fit fit(trivariate_test::random_nodes(80, 17, fun), 17, 32, 3);
  ASSERT_EQ(fit.run(), 0);
  const int n = fit.n();
  const double p[3] = {0.41, 0.57, 0.33};
  std::vector<double> x(fit.nodes.x), rsq(fit.radius_sq);
  x[7] = p[0] + 1e-9;  // far inside its radius: a large weight
  const double d8[3] = {p[0] - x[8], p[1] - fit.nodes.y[8], p[2] - fit.nodes.z[8]};
  rsq[8] = (d8[0] * d8[0] + d8[1] * d8[1]) + d8[2] * d8[2];
  int weighted = 0;  // cases with some weight
  tavik_test::for_each_blend_list(n, [&](const std::vector<int>& positions, int hit) {
    const int len = static_cast<int>(positions.size());
    std::vector<double> xh(x), yh(fit.nodes.y), zh(fit.nodes.z);
    if (hit >= 0) {
      xh[positions[hit]] = p[0];
      yh[positions[hit]] = p[1];
      zh[positions[hit]] = p[2];
    }
    const tavik::trivariate::Interpolant s{
        n, xh.data(), yh.data(), zh.data(), fit.nodes.f.data(), fit.n_cell,
        fit.cell_head.data(), fit.node_next.data(), fit.grid_min.data(), fit.cell_size.data(),
        fit.radius_max, rsq.data(), fit.coef.data()};
    tavik::trivariate::ValueSums one, all;
    for (const int k : positions) {
      if (tavik::trivariate::blend_value(s, k + 1, p[0], p[1], p[2], one)) break;
    }
    tavik::trivariate::blend_values(s, positions.data(), len, p, all);
    weighted += one.sw > 0.0;
    SCOPED_TRACE(testing::Message() << len << " " << hit);
    EXPECT_EQ(std::memcmp(&one.sw, &all.sw, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&one.swq, &all.swq, sizeof(double)), 0);
    EXPECT_EQ(one.at_node, all.at_node);
    EXPECT_EQ(std::memcmp(&one.node_value, &all.node_value, sizeof(double)), 0);
  });
  EXPECT_GT(weighted, 20);
}

}  // namespace
