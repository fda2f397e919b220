// Nodal fit: each failure status with what it leaves untouched, the radii
// chosen from the neighbour distances (limit and tie rules), reproduction of
// quadratics, and a clean grid after a fit. Also the least-squares row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixtures.h"
#include "trivariate/registration.h"

namespace {

using trivariate_test::Fit;
using trivariate_test::Nodes;
using trivariate_test::Quadratic;

// The ten numbers are nonzero and all different, so a dropped, swapped or sign-flipped coefficient
// in the fit shows up in the comparisons.
const Quadratic kQuadratic{0.5, -1.0, 2.0, 0.25, 3.0, -1.5, 0.75, 2.5, -0.5, 1.25};

Nodes quadratic_nodes(int n, unsigned seed) {
  return trivariate_test::random_nodes(
      n, seed, [](double x, double y, double z) { return kQuadratic(x, y, z); });
}

// Stores the same nodes in a fresh grid through store3_ and returns its links. No search has run
// over them, so they carry no marks and serve as the reference for the links a fit leaves.
std::vector<int> grid_of(const Nodes& nodes, int n_cell) {
  std::vector<int> head(size_t(n_cell) * n_cell * n_cell), next(nodes.x.size());
  double gmin[3], size[3];
  int status = -1;
  const int n = nodes.size();
  store3_(&n, nodes.x.data(), nodes.y.data(), nodes.z.data(), &n_cell, head.data(), next.data(),
          gmin, size, &status);
  return next;
}

// Exact comparison over the half-open range [from, to). An empty range counts as equal, and a NaN
// entry equals nothing, so it makes the result false.
bool all_equal(const std::vector<double>& v, size_t from, size_t to, double value) {
  for (size_t i = from; i < to; ++i)
    if (v[i] != value) return false;
  return true;
}

TEST(Qshep3, InvalidArgumentsWriteNothing) {
  struct Case {
    const char* what;
    int n_nodes, n_fit, n_weight, n_cell;
  };
  // Each row breaks one limit: n_fit lies in 9 to 40 and n_weight in 1 to 40, and neither may
  // exceed n - 1, so nine nodes fail even with n_fit 9. For the last row 1291^3 = 2151685171 is
  // above 2147483647, while 1290^3 = 2146689000 would still fit.
  const Case cases[] = {
      {"nine nodes", 9, 9, 9, 2},   {"nine nodes, small counts", 9, 9, 1, 2},
      {"n_fit 8", 50, 8, 10, 2},    {"n_fit 41", 60, 41, 10, 2},
      {"n_weight 0", 50, 9, 0, 2},  {"n_weight 41", 60, 9, 41, 2},
      {"n_fit > n - 1", 12, 12, 9, 2}, {"n_cell 0", 50, 9, 9, 0},
      {"n_cell^3 beyond 32 bits", 50, 9, 9, 1291},
  };
  for (const Case& c : cases) {
    Fit fit(quadratic_nodes(c.n_nodes, 3), c.n_fit, c.n_weight, c.n_cell);
    EXPECT_EQ(fit.run(), 1) << c.what;
    EXPECT_TRUE(std::all_of(fit.cell_head.begin(), fit.cell_head.end(),
                            [](int v) { return v == Fit::int_sentinel; }))
        << c.what;
    EXPECT_TRUE(std::all_of(fit.node_next.begin(), fit.node_next.end(),
                            [](int v) { return v == Fit::int_sentinel; }))
        << c.what;
    EXPECT_TRUE(all_equal(fit.grid_min, 0, 3, Fit::sentinel)) << c.what;
    EXPECT_TRUE(all_equal(fit.cell_size, 0, 3, Fit::sentinel)) << c.what;
    EXPECT_TRUE(all_equal(fit.radius_sq, 0, fit.radius_sq.size(), Fit::sentinel)) << c.what;
    EXPECT_TRUE(all_equal(fit.coef, 0, fit.coef.size(), Fit::sentinel)) << c.what;
    EXPECT_EQ(fit.radius_max, Fit::sentinel) << c.what;
  }
}

TEST(Qshep3, CoincidentNodesStopAtTheLowerIndex) {
  Nodes nodes = quadratic_nodes(30, 4);
  // Nodes are fitted in index order, so the pair is met first when node 12 looks for its
  // neighbours. Nodes 1 to 11 may have both as neighbours without harm.
  const int lower = 12, upper = 25;  // 1-based
  nodes.x[upper - 1] = nodes.x[lower - 1];
  nodes.y[upper - 1] = nodes.y[lower - 1];
  nodes.z[upper - 1] = nodes.z[lower - 1];
  Fit fit(nodes, 9, 12, 3);
  ASSERT_EQ(fit.run(), 2);
  // Nodes before the pair are fitted, the rest untouched.
  EXPECT_FALSE(all_equal(fit.radius_sq, 0, lower - 1, Fit::sentinel));
  // coef holds nine values per node, so those of nodes 1 to 11 fill the entries 0 to 98.
  EXPECT_FALSE(all_equal(fit.coef, 0, 9 * (lower - 1), Fit::sentinel));
  EXPECT_TRUE(all_equal(fit.radius_sq, lower - 1, fit.radius_sq.size(), Fit::sentinel));
  EXPECT_TRUE(all_equal(fit.coef, 9 * (lower - 1), fit.coef.size(), Fit::sentinel));
  // The grid was built before the search, but its corner and cell size are not handed out with
  // status 2, unlike with status 3.
  EXPECT_TRUE(all_equal(fit.grid_min, 0, 3, Fit::sentinel));
  EXPECT_TRUE(all_equal(fit.cell_size, 0, 3, Fit::sentinel));
  EXPECT_EQ(fit.radius_max, Fit::sentinel);
  // The node and the candidates found so far are still marked.
  EXPECT_LT(fit.node_next[lower - 1], 0);
  // A mark is a negated link. The magnitude survives, which is why the comparison with a fresh
  // grid below takes absolute values.
  EXPECT_LT(fit.node_next[upper - 1], 0);
  const std::vector<int> clean = grid_of(fit.nodes, 3);
  for (int m = 0; m < fit.n(); ++m) EXPECT_EQ(std::abs(fit.node_next[m]), clean[m]);
}

TEST(Qshep3, FlatOrNonFiniteNodesAreDegenerate) {
  struct Case {
    const char* what;
    int axis;
    double value;
  };
  const Case cases[] = {
      {"plane z = 0.5", 2, 0.5},
      {"NaN x", 0, std::nan("")},
      {"infinite y", 1, HUGE_VAL},
  };
  for (const Case& c : cases) {
    Nodes nodes = quadratic_nodes(20, 6);
    std::vector<double>* axes[3] = {&nodes.x, &nodes.y, &nodes.z};
    // Flatness needs every z replaced, while a single NaN or infinite coordinate, here in node 5,
    // is enough to spoil the extent of its axis.
    if (c.axis == 2)
      std::fill(nodes.z.begin(), nodes.z.end(), c.value);
    else
      (*axes[c.axis])[4] = c.value;
    Fit fit(nodes, 9, 9, 2);
    EXPECT_EQ(fit.run(), 3) << c.what;
    EXPECT_FALSE(all_equal(fit.grid_min, 0, 3, Fit::sentinel)) << c.what;
    // The extent is rejected before any link is written, so the links stay at the sentinel
    // although grid_min has been set.
    EXPECT_TRUE(std::all_of(fit.node_next.begin(), fit.node_next.end(),
                            [](int v) { return v == Fit::int_sentinel; }))
        << c.what;
    EXPECT_TRUE(all_equal(fit.radius_sq, 0, fit.radius_sq.size(), Fit::sentinel)) << c.what;
    EXPECT_TRUE(all_equal(fit.coef, 0, fit.coef.size(), Fit::sentinel)) << c.what;
    EXPECT_EQ(fit.radius_max, Fit::sentinel) << c.what;
  }
  Fit plane(quadratic_nodes(20, 6), 9, 9, 2);
  // The nodes are flattened inside the fit object, after it is built. This works because run()
  // reads them at the time of the call.
  std::fill(plane.nodes.z.begin(), plane.nodes.z.end(), 0.5);
  ASSERT_EQ(plane.run(), 3);
  EXPECT_EQ(plane.cell_size[2], 0.0);
  EXPECT_EQ(plane.grid_min[2], 0.5);
}

TEST(Qshep3, NeighbourhoodInOnePlaneIsIllConditionedEvenDamped) {
  // 41 nodes in the plane z = 0 and four far off it: the 40 nearest
  // neighbours of node 1 say nothing about d/dz, damping cannot help.
  Nodes nodes = trivariate_test::random_nodes(41, 13, [](double x, double, double) { return x; });
  std::fill(nodes.z.begin(), nodes.z.end(), 0.0);
  nodes.add(50, 50, 50, 1);
  nodes.add(-50, 50, 60, 2);
  nodes.add(50, -50, 70, 3);
  nodes.add(-50, -50, 80, 4);
  // Nine equations are asked for, but a badly conditioned system makes the fit take in further
  // neighbours, up to 40, before it gives up.
  Fit fit(nodes, 9, 9, 3);
  ASSERT_EQ(fit.run(), 3);
  EXPECT_FALSE(all_equal(fit.grid_min, 0, 3, Fit::sentinel));
  // The four far nodes give z a real extent, so status 3 comes from the equations of node 1 and
  // not from a flat grid as in the test above.
  EXPECT_GT(fit.cell_size[2], 0.0);
  // The radius of a node is stored before its system is solved, so node 1 has one although no
  // coefficients follow.
  EXPECT_NE(fit.radius_sq[0], Fit::sentinel);
  EXPECT_TRUE(all_equal(fit.radius_sq, 1, fit.radius_sq.size(), Fit::sentinel));
  EXPECT_TRUE(all_equal(fit.coef, 0, fit.coef.size(), Fit::sentinel));
  EXPECT_EQ(fit.radius_max, Fit::sentinel);
  // Node 1 and its 40 candidates, the other cluster nodes, are still marked.
  for (int m = 0; m < 41; ++m) EXPECT_LT(fit.node_next[m], 0) << m + 1;
  for (int m = 41; m < 45; ++m) EXPECT_GT(fit.node_next[m], 0) << m + 1;
}

// The radii are compared for exact equality, so the order of the additions matters: grouping the
// terms differently could change the last bit.
double squared_distance(const Nodes& n, int a, int b) {
  const double dx = n.x[b] - n.x[a], dy = n.y[b] - n.y[a], dz = n.z[b] - n.z[a];
  return (dx * dx + dy * dy) + dz * dz;
}

// Node k (0-based) is left out, so entry i is the squared distance of the (i+1)-th nearest other
// node. Ties keep their separate entries.
std::vector<double> sorted_distances(const Nodes& n, int k) {
  std::vector<double> d;
  for (int m = 0; m < n.size(); ++m)
    if (m != k) d.push_back(squared_distance(n, k, m));
  std::sort(d.begin(), d.end());
  return d;
}

TEST(Qshep3, TenNodesUseEveryOtherNodeAndTheSingleGrowthFactor) {
  Fit fit(quadratic_nodes(10, 8), 9, 9, 2);
  ASSERT_EQ(fit.run(), 0);
  double largest = 0;
  for (int k = 0; k < 10; ++k) {
    const double farthest = sorted_distances(fit.nodes, k).back();
    // All nine other nodes go into the fit and none is left beyond them to set the radius, so the
    // farthest squared distance is enlarged instead. The factor is 1.1 rounded to single precision
    // and applies to the square, not to the distance.
    EXPECT_EQ(fit.radius_sq[k], 1.10000002384185791015625 * farthest) << "node " << k + 1;
    largest = std::max(largest, fit.radius_sq[k]);
  }
  EXPECT_EQ(fit.radius_max, std::sqrt(largest));
}

TEST(Qshep3, RadiusOfInfluenceIsTheFirstNonTyingDistanceBeyondNWeight) {
  // Distinct distances: the 13th nearest.
  Fit fit(quadratic_nodes(80, 9), 9, 12, 4);
  ASSERT_EQ(fit.run(), 0);
  for (int k = 0; k < fit.n(); ++k)
    EXPECT_EQ(fit.radius_sq[k], sorted_distances(fit.nodes, k)[12]) << "node " << k + 1;

  // On a lattice the 12th to 18th nearest of an inner node all lie at
  // squared distance 2, so the radius moves on to the next shell, 3.
  Nodes lattice = trivariate_test::lattice_nodes(5);
  // The values do not affect the radii, which depend on the distances alone, but a quadratic keeps
  // the fit itself well behaved.
  for (int m = 0; m < lattice.size(); ++m)
    lattice.f[m] = kQuadratic(lattice.x[m], lattice.y[m], lattice.z[m]);
  Fit grid(lattice, 9, 12, 3);
  ASSERT_EQ(grid.run(), 0);
  const int center = 2 + 2 * 5 + 2 * 25;
  // An inner node has 6 neighbours at squared distance 1, 12 at 2 and then 8 at 3. The 13th still
  // ties with the 12th, so the first different distance is that of the 19th.
  EXPECT_EQ(grid.radius_sq[center], 3.0);
  // A corner node's 11th to 16th nearest lie at squared distance 5, the next at 6.
  EXPECT_EQ(grid.radius_sq[0], 6.0);
  EXPECT_EQ(grid.radius_max, std::sqrt(6.0));
}

TEST(Qshep3, ReproducesQuadraticsAndLeavesNoMarks) {
  for (unsigned seed : {11u, 12u}) {
    Fit fit(quadratic_nodes(100, seed), 17, 32, 3);
    ASSERT_EQ(fit.run(), 0);
    // Equality with signs included shows that every mark set during the searches was taken back.
    const std::vector<int> clean = grid_of(fit.nodes, 3);
    EXPECT_TRUE(std::equal(clean.begin(), clean.end(), fit.node_next.begin()))
        << "marks left behind";
    for (int k = 0; k < fit.n(); ++k) {
      // Taylor coefficients of the quadratic at node k.
      double g[3];
      kQuadratic.gradient(fit.nodes.x[k], fit.nodes.y[k], fit.nodes.z[k], g);
      // The second-order coefficients of a quadratic are the same at every node; only the gradient
      // depends on the position. The constant term is the nodal value and is not part of coef.
      const double expected[9] = {kQuadratic.cxx, kQuadratic.cxy, kQuadratic.cyy,
                                  kQuadratic.cxz, kQuadratic.cyz, kQuadratic.czz,
                                  g[0],           g[1],           g[2]};
      for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fit.coef[9 * k + i], expected[i], 1e-9) << "node " << k + 1 << " c" << i + 1;
    }
  }
}

TEST(Setup3, WeightedRowAndZeroRows) {
  // Neighbour at (1, 0, 0) of a centre at the origin, radius 2: w = 1/2.
  double row[10];
  const double cx = 0, cy = 0, cz = 0, cf = 1, ox = 1, oy = 0, oz = 0, of = 3;
  const double lin = 1, quad = 1, radius = 2;
  setup3_(&cx, &cy, &cz, &cf, &ox, &oy, &oz, &of, &lin, &quad, &radius, row);
  // The weight is ((2 - 1) / 2) / 1 = 0.5. Six quadratic terms come first, then three linear ones,
  // and last the weighted difference of the values, 0.5 * (3 - 1) = 1.
  const double expected[10] = {0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 1};
  for (int e = 0; e < 10; ++e) EXPECT_EQ(row[e], expected[e]) << e;

  // Offset (1, 2, 2) (distance 3), radius 6, scales 2 and 4: w = 1/6.
  const double px = 1, py = 2, pz = 2, radius6 = 6, lin2 = 2, quad4 = 4;
  setup3_(&cx, &cy, &cz, &cf, &px, &py, &pz, &of, &lin2, &quad4, &radius6, row);
  const double w = ((6.0 - 3.0) / 6.0) / 3.0;
  // The scales act as divisors: 4 for the products xx, xy, yy, xz, yz, zz = 1, 2, 4, 2, 4, 4 and 2
  // for the offsets 1, 2, 2. The right-hand side is not scaled.
  const double expected2[10] = {w / 4, w / 4 * 2, w / 4 * 4, w / 4 * 2, w / 4 * 4,
                                w / 4 * 4, w / 2, w / 2 * 2, w / 2 * 2, w * 2};
  // One sixth is not exact in binary, so a few units in the last place are allowed here, unlike
  // for the first row.
  for (int e = 0; e < 10; ++e) EXPECT_DOUBLE_EQ(row[e], expected2[e]) << e;

  // At the centre and at the fit radius: ten zeros.
  for (double at : {0.0, 3.0}) {
    double zr[10];
    // Filled with nonzero values first, so the zeros must have been written by setup3_. At
    // distance 0 the weight formula would divide by zero, and at distance 3 it gives zero.
    std::fill(zr, zr + 10, 9.0);
    const double three = 3.0;
    setup3_(&cx, &cy, &cz, &cf, &at, &cy, &cz, &of, &lin, &quad, &three, zr);
    for (double v : zr) EXPECT_EQ(v, 0.0);
  }
}

}  // namespace
