// Planar evaluation and batch routines: interpolation and reproduction
// properties on scattered nodes, the gradient against finite differences,
// every status with what stays untouched, the weight just inside a radius,
// the batch output layout and run-to-run identity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "planar/blend.h"
#include "../blend_lists.h"
#include "planar_fixture.h"

namespace {

using planar_test::Fit;
using planar_test::kIntSentinel;
using planar_test::kSentinel;
using planar_test::Nodes;

// Fits fun on n random nodes with 13 nodes per fit, 19 per weight radius and 7 cells per axis. The
// seed fixes the nodes, so tests that use the defaults share one node set and differ only in the
// data.
Fit fitted(const std::function<double(double, double)>& fun, int n = 150, unsigned seed = 41) {
  Nodes nodes = planar_test::random_nodes(n, seed);
  planar_test::set_data(nodes, fun);
  Fit fit(nodes, 13, 19, 7);
  EXPECT_EQ(fit.run(), 0);
  return fit;
}

double smooth(double x, double y) { return std::sin(3 * x) * std::cos(2 * y) + x * y * y; }

TEST(Qs2val, NodesAreInterpolatedExactlyWithTheirNodalGradient) {
  const Fit fit = fitted(smooth);
  for (int k = 1; k <= fit.n(); ++k) {
    const double xk = fit.nodes.x[k - 1], yk = fit.nodes.y[k - 1], fk = fit.nodes.f[k - 1];
    EXPECT_EQ(fit.value(xk, yk), fk) << k;
    double v = kSentinel, gx = kSentinel, gy = kSentinel;
    EXPECT_EQ(fit.gradient(xk, yk, v, gx, gy), 0) << k;
    EXPECT_EQ(v, fk) << k;
    // Each node owns five coefficients, and the last two are the linear terms of its quadratic.
    // The quadratic terms have zero slope at the node itself, so these two are the gradient there
    // and can be compared exactly.
    EXPECT_EQ(gx, fit.coef[5 * (k - 1) + 3]) << k;
    EXPECT_EQ(gy, fit.coef[5 * (k - 1) + 4]) << k;
  }
}

// Every nodal quadratic can represent a plane, so a weighted mean of them gives the plane back
// whatever the weights are. Only rounding remains, which the tolerances allow for.
TEST(Qs2val, ConstantAndLinearDataAreReproducedWhereCovered) {
  struct Plane {
    const char* name;
    double a, b, c;
  };
  const Plane planes[] = {{"constant", -4.25, 0, 0}, {"linear", 0.5, -2, 3}};
  for (const Plane& p : planes) {
    const Fit fit = fitted([&](double x, double y) { return p.a + p.b * x + p.c * y; });
    int covered = 0;
    for (int i = 0; i <= 30; ++i) {
      for (int j = 0; j <= 30; ++j) {
        // Also a margin outside the bounding box of the nodes.
        const double u = -0.05 + 1.1 * i / 30, v = -0.05 + 1.1 * j / 30;
        const double exact = p.a + p.b * u + p.c * v;
        double val, gx, gy;
        const int st = fit.gradient(u, v, val, gx, gy);
        // Status 2 means that no node reaches the point. Such points are left out of the
        // comparison, but value() must agree by returning 0.
        if (st == 2) {
          EXPECT_EQ(fit.value(u, v), 0.0);
          continue;
        }
        ASSERT_EQ(st, 0);
        ++covered;
        EXPECT_NEAR(val, exact, 1e-12) << p.name << " at " << u << "," << v;
        EXPECT_NEAR(fit.value(u, v), exact, 1e-12) << p.name << " at " << u << "," << v;
        EXPECT_NEAR(gx, p.b, 1e-10) << p.name << " at " << u << "," << v;
        EXPECT_NEAR(gy, p.c, 1e-10) << p.name << " at " << u << "," << v;
      }
    }
    // Of the 31 * 31 = 961 points at most 60 may be uncovered; otherwise the skip above could hide
    // a failure.
    EXPECT_GT(covered, 900) << p.name;
  }
}

// Compares the analytic gradient with slopes taken from value(), so an error in either routine
// shows up. The points keep 0.05 away from the border of the unit square, which leaves room for
// the steps of h.
TEST(Qs2grd, GradientMatchesCentralDifferencesOfTheValue) {
  const Fit fit = fitted(smooth);
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  const double h = 1e-6;
  for (int t = 0; t < 200; ++t) {
    const double u = unit(gen), v = unit(gen);
    double val, gx, gy;
    ASSERT_EQ(fit.gradient(u, v, val, gx, gy), 0);
    // Fails only for NaN, the one value that differs from itself.
    EXPECT_EQ(val, val);
    EXPECT_NEAR(val, fit.value(u, v), 1e-13);
    const double dx = (fit.value(u + h, v) - fit.value(u - h, v)) / (2 * h);
    const double dy = (fit.value(u, v + h) - fit.value(u, v - h)) / (2 * h);
    // The tolerance grows with the slope: a slope of 3 allows 2e-6 * 4 = 8e-6.
    EXPECT_NEAR(gx, dx, 2e-6 * (1 + std::fabs(dx))) << u << "," << v;
    EXPECT_NEAR(gy, dy, 2e-6 * (1 + std::fabs(dy))) << u << "," << v;
  }
}

// For an uncovered point the outputs are written as zeros, unlike status 1, which leaves them
// alone. The value 0.0 by itself cannot tell an uncovered point from a true zero; the status can.
// The list holds points far outside, NaN and both infinities.
TEST(Qs2grd, PointsNoRadiusCoversGiveZerosAndStatusTwo) {
  const Fit fit = fitted(smooth);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double points[][2] = {
      {10, 10}, {-5, 0.5}, {0.5, 1e300}, {nan, 0.5}, {0.5, nan}, {inf, 0.5}, {0.5, -inf}};
  for (const auto& p : points) {
    EXPECT_EQ(fit.value(p[0], p[1]), 0.0) << p[0] << "," << p[1];
    double v = kSentinel, gx = kSentinel, gy = kSentinel;
    EXPECT_EQ(fit.gradient(p[0], p[1], v, gx, gy), 2) << p[0] << "," << p[1];
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(gx, 0.0);
    EXPECT_EQ(gy, 0.0);
  }
}

TEST(Qs2grd, InvalidInterpolantLeavesOutputsUntouched) {
  const Fit good = fitted(smooth);
  struct Case {
    const char* name;
    void (*spoil)(Fit&);
  };
  // Each entry breaks one property of a good fit. The tiny -1e-300 and the NaN check that the test
  // on radius_max has no tolerance and does not let NaN through.
  const Case cases[] = {
      {"negative radius_max", [](Fit& f) { f.radius_max = -1e-300; }},
      {"NaN radius_max", [](Fit& f) { f.radius_max = std::nan(""); }},
      {"zero cell width", [](Fit& f) { f.cell_dx = 0; }},
      {"negative cell height", [](Fit& f) { f.cell_dy = -0.5; }},
      {"no cells", [](Fit& f) { f.n_cell = 0; }},
      {"infinite grid edge", [](Fit& f) { f.x_min = -INFINITY; }},
      {"five nodes", [](Fit& f) { f.nodes.x.resize(5); }},
  };
  for (const Case& k : cases) {
    // Every case starts from a fresh copy, so the damage of one does not carry over to the next.
    Fit fit = good;
    k.spoil(fit);
    // The point lies next to node 1, where the intact interpolant has a value. The zero below must
    // therefore come from the validity check and not from missing coverage.
    const double u = fit.nodes.x[0] + 1e-3, v = fit.nodes.y[0];
    EXPECT_EQ(fit.value(u, v), 0.0) << k.name;
    double val = kSentinel, gx = kSentinel, gy = kSentinel;
    EXPECT_EQ(fit.gradient(u, v, val, gx, gy), 1) << k.name;
    EXPECT_EQ(val, kSentinel) << k.name;
    EXPECT_EQ(gx, kSentinel) << k.name;
    EXPECT_EQ(gy, kSentinel) << k.name;
  }
  // radius_max = 0 is valid: only the point's own cell is searched.
  Fit zero = good;
  zero.radius_max = 0;
  double val, gx, gy;
  // The point is node 1 itself, which is in its own cell, so the smallest search still finds it
  // and returns its value exactly.
  EXPECT_EQ(zero.gradient(zero.nodes.x[0], zero.nodes.y[0], val, gx, gy), 0);
  EXPECT_EQ(val, zero.nodes.f[0]);
}

TEST(Qs2grd, WeightCancellingBelowZeroJustInsideItsRadiusCountsAsZero) {
  // Node 1 at squared distance ds just inside rs1 = 5.483232506435711, where
  // (rs + ds - 2 sqrt(rs ds)) / (rs ds) comes out at -5.9e-17; node 2 at the
  // same distance with a radius whose weight is +5.9e-17. The raw sum of
  // weights nearly cancels, so without care the blend of f = 0 and f = 1 is
  // of the order 1e15; with the negative weight taken as 0 it is node 2's 1.
  const double u = 2.117364519027295;
  const double rs1 = 5.483232506435711, rs2 = 5.483232506435717;
  // Node 1 is at (0, 0) and node 2 at (2u, 2), so (u, 1) is exactly halfway and both squared
  // distances have the same bits. The four outer nodes only raise the count to six, since five are
  // refused as invalid.
  Nodes nodes{{0, 2 * u, 10, 10, -10, -10}, {0, 2, 10, -10, 10, -10}, {0, 1, 5, 5, 5, 5}};
  Fit fit(nodes, 5, 5, 3);
  const int n = 6;
  // Only the grid is built here, without a fit. The radii are then set by hand, and zero
  // coefficients turn each nodal function into the constant f of its node.
  store2_(&n, nodes.x.data(), nodes.y.data(), &fit.n_cell, fit.cell_head.data(),
          fit.node_next.data(), &fit.x_min, &fit.y_min, &fit.cell_dx, &fit.cell_dy, &fit.status);
  ASSERT_EQ(fit.status, 0);
  fit.radius_sq = {rs1, rs2, 1, 1, 1, 1};
  fit.coef.assign(30, 0.0);
  fit.radius_max = std::sqrt(rs2);

  const double ds = u * u + 1.0;
  // These assertions guard the setup. If the arithmetic rounded differently, the weights would not
  // cancel and the checks below would pass without testing anything.
  ASSERT_EQ(ds, 5.483232506435689);
  auto raw_weight = [&](double rs) { return (rs + ds - 2.0 * std::sqrt(rs * ds)) / (rs * ds); };
  ASSERT_LT(raw_weight(rs1), 0.0);
  ASSERT_GT(raw_weight(rs2), 0.0);
  ASSERT_LT(std::fabs(raw_weight(rs1) + raw_weight(rs2)), 1e-30);

  EXPECT_EQ(fit.value(u, 1.0), 1.0);
  double val, gx, gy;
  EXPECT_EQ(fit.gradient(u, 1.0, val, gx, gy), 0);
  EXPECT_EQ(val, 1.0);
  EXPECT_EQ(gx, 0.0);
  EXPECT_EQ(gy, 0.0);

  // With node 2 out of reach only the zero weight remains: nothing covers.
  fit.radius_sq[1] = 1.0;
  // The squared radius 1 is less than the squared distance 5.48, so node 2 no longer counts.
  EXPECT_EQ(fit.value(u, 1.0), 0.0);
  EXPECT_EQ(fit.gradient(u, 1.0, val, gx, gy), 2);
}

// Batch call with sentinel-filled output; returns the status.
struct Batch {
  Fit fit;
  std::vector<double> x_eval, y_eval, f_eval;
  bool gradients;

  int run() {
    const int nn = fit.n();
    const int ne = static_cast<int>(x_eval.size());
    // Both routines take the same argument list, so one pointer serves for either. They differ in
    // how much of f_eval they fill.
    auto* routine = gradients ? shepq2g_ : shepq2_;
    routine(&nn, fit.nodes.x.data(), fit.nodes.y.data(), fit.nodes.f.data(), &ne, x_eval.data(),
            y_eval.data(), f_eval.data(), &fit.n_fit, &fit.n_weight, &fit.n_cell,
            fit.cell_head.data(), fit.node_next.data(), &fit.x_min, &fit.y_min, &fit.cell_dx,
            &fit.cell_dy, &fit.radius_max, fit.radius_sq.data(), fit.coef.data(), &fit.status);
    return fit.status;
  }
};

Batch batch(Nodes nodes, int n_fit, std::vector<double> xe, std::vector<double> ye, bool grad) {
  // The size is taken first because xe has been moved from by the time the output vector is built.
  // One extra element at the end serves as a guard: four points with gradients give 3 * 4 + 1 =
  // 13.
  const std::size_t rows = xe.size();
  return Batch{Fit(std::move(nodes), n_fit, 19, 5), std::move(xe), std::move(ye),
               std::vector<double>(grad ? 3 * rows + 1 : rows + 1, kSentinel), grad};
}

// When the fit fails the batch must stop before evaluating, so the sentinels in f_eval survive.
// The statuses tell the causes apart: 1 for a bad argument, 2 for two nodes at one place, 3 for
// nodes on a line.
TEST(Shepq2, FailedFitsEvaluateNothing) {
  Nodes scattered = planar_test::random_nodes(60, 3);
  planar_test::set_data(scattered, smooth);
  Nodes twins = scattered;
  // Node 10 is moved onto node 3 but keeps its own data value.
  twins.x[9] = twins.x[2];
  twins.y[9] = twins.y[2];
  Nodes line = scattered;
  for (double& y : line.y) y = 1.0;
  struct Case {
    const char* name;
    const Nodes* nodes;
    int n_fit;
    int status;
  };
  const Case cases[] = {
      {"n_fit 4", &scattered, 4, 1},
      {"coinciding nodes", &twins, 13, 2},
      {"horizontal line", &line, 13, 3},
  };
  for (const Case& k : cases) {
    for (bool grad : {false, true}) {
      // The call writes into its Batch, so each run gets a new one with its own copy of the nodes.
      Batch b = batch(*k.nodes, k.n_fit, {0.3, 0.6}, {0.4, 0.7}, grad);
      EXPECT_EQ(b.run(), k.status) << k.name << (grad ? " with gradients" : "");
      for (double v : b.f_eval) EXPECT_EQ(v, kSentinel) << k.name;
    }
  }
}

// The separate fit uses the parameters that batch() passes, 13, 19 and 5. The comparison can then
// be on bits, for the grid and coefficients as well as for the results.
TEST(Shepq2, ResultsAreThoseOfTheSingleEvaluations) {
  Nodes nodes = planar_test::random_nodes(80, 13);
  planar_test::set_data(nodes, smooth);
  const std::vector<double> xe = {0.2, 0.7, 0.45, 0.9};
  const std::vector<double> ye = {0.1, 0.35, 0.8, 0.6};

  Batch values = batch(nodes, 13, xe, ye, false);
  ASSERT_EQ(values.run(), 0);
  Fit alone(nodes, 13, 19, 5);
  ASSERT_EQ(alone.run(), 0);
  EXPECT_TRUE(planar_test::same_bits(values.fit.coef, alone.coef));
  EXPECT_TRUE(planar_test::same_bits(values.fit.radius_sq, alone.radius_sq));
  EXPECT_TRUE(planar_test::same_bits(values.fit.cell_head, alone.cell_head));
  EXPECT_TRUE(planar_test::same_bits(values.fit.node_next, alone.node_next));
  EXPECT_TRUE(planar_test::same_bits(values.fit.radius_max, alone.radius_max));
  for (std::size_t i = 0; i < xe.size(); ++i) {
    EXPECT_TRUE(planar_test::same_bits(values.f_eval[i], alone.value(xe[i], ye[i]))) << i;
  }
  EXPECT_EQ(values.f_eval[xe.size()], kSentinel);  // nothing past n_eval

  // Column-major n_eval x 3: values, then x-derivatives, then y-derivatives.
  Batch grads = batch(nodes, 13, xe, ye, true);
  ASSERT_EQ(grads.run(), 0);
  const std::size_t n = xe.size();
  // With n = 4 the values are in f_eval[0..3], the x-derivatives in [4..7] and the y-derivatives
  // in [8..11], so the guard is element 12.
  for (std::size_t i = 0; i < n; ++i) {
    double v, gx, gy;
    ASSERT_EQ(alone.gradient(xe[i], ye[i], v, gx, gy), 0);
    EXPECT_TRUE(planar_test::same_bits(grads.f_eval[i], v)) << i;
    EXPECT_TRUE(planar_test::same_bits(grads.f_eval[n + i], gx)) << i;
    EXPECT_TRUE(planar_test::same_bits(grads.f_eval[2 * n + i], gy)) << i;
  }
  EXPECT_EQ(grads.f_eval[3 * n], kSentinel);
}

// The status is overwritten point by point, so an uncovered point followed by a covered one leaves
// 0. A caller sees the earlier miss only as zeros in the output, which the loop checks. Without
// points the status of the fit remains.
TEST(Shepq2g, StatusIsThatOfTheLastPoint) {
  Nodes nodes = planar_test::random_nodes(80, 13);
  planar_test::set_data(nodes, smooth);
  struct Case {
    const char* name;
    std::vector<double> xe, ye;
    int status;
  };
  const Case cases[] = {
      {"last point uncovered", {0.5, 40.0}, {0.5, 40.0}, 2},
      {"earlier point uncovered", {40.0, 0.5}, {40.0, 0.5}, 0},
      {"no points", {}, {}, 0},
  };
  for (const Case& k : cases) {
    Batch b = batch(nodes, 13, k.xe, k.ye, true);
    EXPECT_EQ(b.run(), k.status) << k.name;
    for (std::size_t i = 0; i < k.xe.size(); ++i) {
      // 40 lies far outside the unit square of the nodes, and its whole row of value and two
      // derivatives must be zero.
      if (k.xe[i] == 40.0) {
        for (int col = 0; col < 3; ++col) EXPECT_EQ(b.f_eval[col * k.xe.size() + i], 0.0);
      }
    }
    EXPECT_EQ(b.fit.radius_max > 0, true) << k.name;  // the fit ran
  }
  // The same empty request to the routine without gradients: the fit succeeds and the single guard
  // element is not written.
  Batch none = batch(nodes, 13, {}, {}, false);
  EXPECT_EQ(none.run(), 0);
  EXPECT_EQ(none.f_eval[0], kSentinel);
}

// Any state kept between calls would show up as a difference between the first and second run.
TEST(Planar, IdenticalCallsGiveIdenticalBits) {
  Nodes nodes = planar_test::random_nodes(200, 77);
  planar_test::set_data(nodes, smooth);
  Nodes other = planar_test::random_nodes(50, 78);
  planar_test::set_data(other, [](double x, double y) { return x - y; });
  std::vector<double> xe, ye;
  for (int i = 0; i < 50; ++i) {
    xe.push_back(0.02 * i);
    ye.push_back(1.0 - 0.019 * i);
  }
  struct Case {
    const char* name;
    bool gradients;
    int n_fit;
  };
  const Case cases[] = {{"values", false, 13}, {"gradients", true, 13}, {"gradients, n_fit 5", true, 5}};
  for (const Case& k : cases) {
    Batch first = batch(nodes, k.n_fit, xe, ye, k.gradients);
    ASSERT_EQ(first.run() == 0 || first.fit.status == 2, true) << k.name;
    // The call in between changes the nodes, the fit count and the routine, so that leftovers of
    // the first call would be replaced by different ones.
    Batch between = batch(other, 9, xe, ye, !k.gradients);
    between.run();
    Batch second = batch(nodes, k.n_fit, xe, ye, k.gradients);
    second.run();
    EXPECT_EQ(first.fit.status, second.fit.status) << k.name;
    EXPECT_TRUE(planar_test::same_bits(first.f_eval, second.f_eval)) << k.name;
    EXPECT_TRUE(planar_test::same_bits(first.fit.coef, second.fit.coef)) << k.name;
    EXPECT_TRUE(planar_test::same_bits(first.fit.radius_sq, second.fit.radius_sq)) << k.name;
    EXPECT_TRUE(planar_test::same_bits(first.fit.node_next, second.fit.node_next)) << k.name;
  }
}

}  // namespace

namespace {

TEST(Qs2val, RadiusMaxBelowTheLargestRadiusStillWalksTheWholeSquare) {
  // A caller may pass any radius_max >= 0: every cell of the square around
  // the point is walked, so node 1 in the corner cell (1, 1), 7.6 away but
  // inside its own radius of 14.1, still counts although radius_max is 5.
  std::vector<double> x, y;
  // The nodes fill the lattice 0..9 on both axes, so 9 cells per axis are each 1 wide and node 1
  // at (0, 0) lies in cell (1, 1).
  for (int j = 0; j < 10; ++j) {
    for (int i = 0; i < 10; ++i) {
      x.push_back(i);
      y.push_back(j);
    }
  }
  const int n = 100, n_cell = 9;
  std::vector<int> head(81), next(n);
  double x_min, y_min, dx, dy;
  int status = -1;
  store2_(&n, x.data(), y.data(), &n_cell, head.data(), next.data(), &x_min, &y_min, &dx, &dy,
          &status);
  ASSERT_EQ(status, 0);
  // Every other radius is 0, so only node 1 can contribute. With f = 1 and no coefficients the
  // result is 1 if its cell was visited and 0 if it was not.
  std::vector<double> f(n, 1.0), radius_sq(n, 0.0), coef(5 * n, 0.0);
  radius_sq[0] = 200.0;
  // The square runs from 0.25 and 0.5 upwards and so touches cell (1, 1). The nearest corner of
  // that cell, (1, 1), is about 6.2 away, so a search limited to a circle of radius 5 would miss
  // it.
  const double radius_max = 5.0, u = 5.25, v = 5.5;
  EXPECT_EQ(qs2val_(&u, &v, &n, x.data(), y.data(), f.data(), &n_cell, head.data(), next.data(),
                    &x_min, &y_min, &dx, &dy, &radius_max, radius_sq.data(), coef.data()),
            1.0);
  double value = -1, gx = -1, gy = -1;
  qs2grd_(&u, &v, &n, x.data(), y.data(), f.data(), &n_cell, head.data(), next.data(), &x_min,
          &y_min, &dx, &dy, &radius_max, radius_sq.data(), coef.data(), &value, &gx, &gy, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(value, 1.0);
}

}  // namespace

namespace {

// Blending a list at once gives the bits of blend_value() node by node:
// lists of every length up to 13, nodes outside their radius, a node on
// its radius, and an exact hit anywhere in a group.
TEST(BlendValues, GivesTheSumsOfTheNodeByNodeBlend) {
  const Fit fit = fitted(smooth, 60);
  const int n = fit.n();
  const double u = 0.37, v = 0.61;
  // Copies, because some nodes and radii are changed below. The grid is not rebuilt, which does no
  // harm here: the blend functions are handed their nodes directly.
  std::vector<double> x(fit.nodes.x), y(fit.nodes.y), rsq(fit.radius_sq);
  x[7] = u + 1e-9;  // far inside its radius: a large weight
  // The squared radius is set to the squared distance of the point, which puts node 9 exactly on
  // its radius, the border between some weight and none.
  rsq[8] = (u - x[8]) * (u - x[8]) + (v - y[8]) * (v - y[8]);
  int weighted = 0;  // cases with some weight
  tavik_test::for_each_blend_list(n, [&](const std::vector<int>& positions, int hit) {
    const int len = static_cast<int>(positions.size());
    // Fresh copies for each list keep a node moved onto the point from staying there for the next
    // list. hit is an index into positions, and a negative one means that no node is moved.
    std::vector<double> xh(x), yh(y);
    if (hit >= 0) {
      xh[positions[hit]] = u;
      yh[positions[hit]] = v;
    }
    const tavik::planar::Interpolant p{n, xh.data(), yh.data(), fit.nodes.f.data(),
                                       fit.n_cell, fit.cell_head.data(), fit.node_next.data(),
                                       {fit.x_min, fit.y_min, fit.cell_dx, fit.cell_dy},
                                       fit.radius_max, rsq.data(), fit.coef.data()};
    tavik::planar::ValueSums one, all;
    for (const int k : positions) {
      // blend_value() takes node numbers from 1, while positions count from 0. It returns true on
      // an exact hit, which ends the loop; blend_values() must then report the sums as they stood
      // at that node, however it groups the list.
      if (tavik::planar::blend_value(p, k + 1, u, v, one)) break;
    }
    tavik::planar::blend_values(p, positions.data(), len, u, v, all);
    weighted += one.sw > 0.0;
    EXPECT_TRUE(planar_test::same_bits(one.sw, all.sw)) << len << " " << hit;
    EXPECT_TRUE(planar_test::same_bits(one.swq, all.swq)) << len << " " << hit;
    EXPECT_EQ(one.at_node, all.at_node) << len << " " << hit;
    EXPECT_TRUE(planar_test::same_bits(one.node_value, all.node_value)) << len << " " << hit;
  });
  // Makes sure that enough lists carried weight; lists of zero sums would agree trivially.
  EXPECT_GT(weighted, 20);
}

}  // namespace
