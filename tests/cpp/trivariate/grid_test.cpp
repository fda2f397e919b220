// Cell grid and nearest-node search: list layout, failure statuses with what
// they leave untouched, the search order against a brute-force ordering
// (ties included), and termination on invalid or non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "boundary/conventions.h"
#include "fixtures.h"
#include "trivariate/registration.h"

namespace {

using trivariate_test::Fit;
using trivariate_test::Nodes;

// Bundles the arrays that store3_ fills and getnp3_ then reads, so store() has to succeed before
// next() gives meaningful results. Node and cell indices are 1-based. The vectors start at -9 and
// the scalars and bounds at -1, so an element the routine never wrote stays recognisable.
struct Grid {
  Nodes nodes;
  int n_cell;
  std::vector<int> cell_head, node_next;
  double grid_min[3] = {-1, -1, -1}, cell_size[3] = {-1, -1, -1};
  int status = -1;

  Grid(Nodes n, int cells) : nodes(std::move(n)), n_cell(cells) {
    cell_head.assign(size_t(cells) * cells * cells, -9);
    node_next.assign(nodes.x.size(), -9);
  }
  int store() {
    const int n = nodes.size();
    store3_(&n, nodes.x.data(), nodes.y.data(), nodes.z.data(), &n_cell, cell_head.data(),
            node_next.data(), grid_min, cell_size, &status);
    return status;
  }
  // Returns the node index and its squared distance, or (0, 0.0) once no unmarked node is left.
  // The call marks the returned node in node_next, so repeating the same query walks outward
  // through the nodes.
  std::pair<int, double> next(double qx, double qy, double qz) {
    const int n = nodes.size();
    int node = -1;
    double d = -1;
    getnp3_(&n, &qx, &qy, &qz, nodes.x.data(), nodes.y.data(), nodes.z.data(), &n_cell,
            cell_head.data(), node_next.data(), grid_min, cell_size, &node, &d);
    return {node, d};
  }
  // Takes 1-based cell indices, with i running fastest. For n_cell = 4, cell (1,2,4) is element 0
  // + 4 + 48 = 52.
  int head(int i, int j, int k) const {
    return cell_head[(i - 1) + (j - 1) * n_cell + (k - 1) * n_cell * n_cell];
  }
};

TEST(Store3, ListsAscendAndUpperFaceFallsInLastCell) {
  // Nodes 3, 7 and 12 share cell (1,1,1); node 1 sits on the upper corner.
  Nodes nodes;
  for (int m = 1; m <= 12; ++m) {
    if (m == 3 || m == 7 || m == 12)
      nodes.add(0.1 * m / 12, 0.05, 0.1);
    else if (m == 1)
      nodes.add(4, 4, 4);
    else
      nodes.add(2.5 + 0.1 * m, 1.5, 3.5);
  }
  nodes.x[1] = 0.0;  // node 2 fixes the lower x bound, in cell (1,2,4)
  // The x range is now 0 to 4, so four cells give a width of exactly 1.
  Grid g(nodes, 4);
  ASSERT_EQ(g.store(), 0);
  EXPECT_EQ(g.grid_min[0], 0.0);
  EXPECT_EQ(g.cell_size[0], 1.0);
  EXPECT_EQ(g.head(1, 1, 1), 3);
  EXPECT_EQ(g.node_next[3 - 1], 7);
  EXPECT_EQ(g.node_next[7 - 1], 12);
  // A list ends with a node that links to itself, not with 0. Every link is therefore nonzero,
  // which lets a search mark any node by negating its link.
  EXPECT_EQ(g.node_next[12 - 1], 12);
  EXPECT_EQ(g.head(4, 4, 4), 1);
  EXPECT_EQ(g.node_next[0], 1);
  EXPECT_EQ(g.head(1, 2, 4), 2);
  int filled = 0;
  // Empty cells hold 0. A head left at its -9 fill would count as filled too, so this also shows
  // that all 64 heads were written.
  for (int h : g.cell_head) filled += (h != 0);
  EXPECT_EQ(filled, 5);  // cells (1,1,1), (4,4,4), (1,2,4), (3,2,4), (4,2,4)
}

TEST(Store3, FailuresLeaveTheirOutputsAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<double> x, y, z;
    int n_cell;
    int status;
    // Status 1 rejects the arguments before anything is written, while status 2 comes after the
    // bounds have been stored.
    bool writes_bounds;
  };
  const std::vector<double> a = {0, 1, 2}, b = {0, 2, 1}, flat = {5, 5, 5};
  // 1291 is the smallest count whose cube overflows a signed 32-bit int: 1291^3 = 2151685171
  // against a limit of 2147483647, whereas 1290^3 = 2146689000 still fits.
  const Case cases[] = {
      {"one node", {1}, {2}, {3}, 2, 1, false},
      {"no cells", a, b, a, 0, 1, false},
      {"n_cell^3 beyond 32 bits", a, b, a, 1291, 1, false},
      {"all nodes in one plane z", a, b, flat, 2, 2, true},
      {"all nodes share x", flat, a, b, 2, 2, true},
      {"NaN coordinate", {0, nan, 2}, b, a, 2, 2, true},
      {"infinite coordinate", a, {0, inf, 1}, a, 2, 2, true},
      {"extent overflows", {-1e308, 0, 1e308}, b, a, 2, 2, true},
  };
  for (const Case& c : cases) {
    Nodes nodes;
    for (size_t m = 0; m < c.x.size(); ++m) nodes.add(c.x[m], c.y[m], c.z[m]);
    // Room for two cells per axis only: nothing may be written for 1291.
    std::vector<int> head(8, -9), next(c.x.size(), -9);
    double gmin[3] = {-1, -1, -1}, size[3] = {-1, -1, -1};
    int status = -1;
    const int n = nodes.size();
    store3_(&n, nodes.x.data(), nodes.y.data(), nodes.z.data(), &c.n_cell, head.data(),
            next.data(), gmin, size, &status);
    EXPECT_EQ(status, c.status) << c.what;
    for (int h : head) EXPECT_EQ(h, -9) << c.what;
    for (int t : next) EXPECT_EQ(t, -9) << c.what;
    if (c.writes_bounds) {
      // No case has -1 as its smallest x, so any other value proves a write. The check also passes
      // for a NaN or infinite bound.
      EXPECT_NE(gmin[0], -1.0) << c.what;
      EXPECT_NE(size[2], -1.0) << c.what;
    } else {
      EXPECT_EQ(gmin[0], -1.0) << c.what;
      EXPECT_EQ(size[2], -1.0) << c.what;
    }
  }
}

TEST(Store3, PlaneGivesZeroExtentAndFilledCorner) {
  Grid g(trivariate_test::random_nodes(20, 5, [](double, double, double) { return 0.0; }), 3);
  // Flattening z after construction works because store() reads the coordinates anew on each call.
  for (double& v : g.nodes.z) v = 2.5;
  ASSERT_EQ(g.store(), 2);
  EXPECT_EQ(g.cell_size[2], 0.0);
  EXPECT_EQ(g.grid_min[2], 2.5);
  EXPECT_GT(g.cell_size[0], 0.0);
}

// Visiting rank of a node for a search from (qx, qy, qz): shell around the
// start cell, then k, j, i, then node index.
std::tuple<double, long, long, long, long, int> rank(const Grid& g, int m, double qx, double qy,
                                                     double qz) {
  // Uses the stored grid_min and cell_size, so rank() is only valid after a successful store().
  auto cell = [&](double v, int axis) {
    return tavik::cell_of((v - g.grid_min[axis]) / g.cell_size[axis], g.n_cell);
  };
  const long i = cell(g.nodes.x[m - 1], 0), j = cell(g.nodes.y[m - 1], 1),
             k = cell(g.nodes.z[m - 1], 2);
  const long i0 = cell(qx, 0), j0 = cell(qy, 1), k0 = cell(qz, 2);
  // Largest cell offset along any axis. On the 5-per-side lattice with 3 cells, query (1.5,2,2) is
  // equally far from nodes 62 at (1,2,2) and 63 at (2,2,2). Node 63 shares the query's cell (shell
  // 0) and node 62 is one cell away, so 63 comes first despite its higher index.
  const long shell = std::max({std::labs(i - i0), std::labs(j - j0), std::labs(k - k0)});
  const double dx = g.nodes.x[m - 1] - qx, dy = g.nodes.y[m - 1] - qy,
               dz = g.nodes.z[m - 1] - qz;
  // The result is compared with the search's distance for exact equality, so the order of
  // summation matters; regrouping could change the last bit.
  const double d2 = (dx * dx + dy * dy) + dz * dz;
  return {d2, shell, k, j, i, m};
}

// Takes the grid by value, so marks never reach the caller's copy. A failed ASSERT leaves only
// this helper, and the calling test carries on with its next query. A nonzero premarked names a
// node that the search must skip.
void expect_brute_force_order(Grid g, double qx, double qy, double qz, int premarked = 0) {
  ASSERT_EQ(g.store(), 0);
  const std::vector<int> clean = g.node_next;
  std::vector<std::tuple<double, long, long, long, long, int>> order;
  for (int m = 1; m <= g.nodes.size(); ++m)
    if (m != premarked) order.push_back(rank(g, m, qx, qy, qz));
  std::sort(order.begin(), order.end());
  // Marked only after store(), which rewrites the links.
  if (premarked) g.node_next[premarked - 1] = -g.node_next[premarked - 1];
  for (const auto& expected : order) {
    const auto got = g.next(qx, qy, qz);
    ASSERT_EQ(got.first, std::get<5>(expected)) << "query " << qx << "," << qy << "," << qz;
    ASSERT_EQ(got.second, std::get<0>(expected));
    ASSERT_LT(g.node_next[got.first - 1], 0);  // returned node is marked
  }
  EXPECT_EQ(g.next(qx, qy, qz), std::make_pair(0, 0.0));
  // Every link, including the premarked one, must be the exact negative of its original, so
  // negating it again restores the list.
  for (size_t m = 0; m < clean.size(); ++m) EXPECT_EQ(-g.node_next[m], clean[m]);
}

TEST(Getnp3, RepeatedSearchesFollowDistanceThenVisitingOrder) {
  // A lattice gives many exact ties; queries at a node, between nodes and
  // far outside the grid.
  const double queries[][3] = {
      {2, 2, 2}, {1.5, 2, 2}, {1.5, 1.5, 1.5}, {0, 0, 0}, {4, 0, 4}, {-30, 2, 50}, {2, 2, 9}};
  for (const auto& q : queries) {
    expect_brute_force_order(Grid(trivariate_test::lattice_nodes(5), 3), q[0], q[1], q[2]);
  }
  const auto fun = [](double, double, double) { return 0.0; };
  for (unsigned seed : {1u, 2u}) {
    // One cell puts all 60 nodes in a single list, while 9 per axis gives 729 cells, at least 669
    // of them empty, so the search has to cross gaps.
    for (int cells : {1, 4, 9}) {
      Grid g(trivariate_test::random_nodes(60, seed, fun), cells);
      expect_brute_force_order(g, 0.3, 0.6, 0.2);
      // The query sits on node 7, which is already marked, so the first answer has to be its
      // nearest neighbour and not itself at distance zero.
      expect_brute_force_order(g, g.nodes.x[6], g.nodes.y[6], g.nodes.z[6], 7);
      expect_brute_force_order(g, 2.0, -1.0, 0.5);
    }
  }
}

TEST(Getnp3, InvalidGridOrNonFiniteQueryTerminatesSafely) {
  Grid g(trivariate_test::lattice_nodes(3), 2);
  ASSERT_EQ(g.store(), 0);
  const std::vector<int> clean = g.node_next;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  // Invalid grids return (0, 0) and mark nothing.
  for (double bad : {0.0, -1.0, nan}) {
    // A fresh copy for each bad value keeps one corruption from carrying over to the next.
    Grid h = g;
    h.cell_size[1] = bad;
    EXPECT_EQ(h.next(1, 1, 1), std::make_pair(0, 0.0));
    EXPECT_EQ(h.node_next, clean);
  }
  // cell_head has only 8 entries here, so the changed n_cell must be rejected before it is used to
  // index the array.
  for (int bad : {0, -3, 1291}) {
    Grid h = g;
    h.n_cell = bad;
    EXPECT_EQ(h.next(1, 1, 1), std::make_pair(0, 0.0));
    EXPECT_EQ(h.node_next, clean);
  }

  // Non-finite query points still hand out every node exactly once.
  const double odd[][3] = {{nan, 1, 1}, {inf, -inf, 0}, {nan, nan, nan}, {1e300, -1e300, 1}};
  for (const auto& q : odd) {
    Grid h = g;
    std::vector<int> seen(27, 0);
    for (int call = 0; call < 27; ++call) {
      // Only the index is checked, since distances from such queries need not be finite or
      // ordered.
      const int m = h.next(q[0], q[1], q[2]).first;
      ASSERT_GE(m, 1);
      ASSERT_LE(m, 27);
      ++seen[m - 1];
    }
    // The 28th call finds all 27 nodes marked.
    EXPECT_EQ(h.next(q[0], q[1], q[2]).first, 0);
    for (int s : seen) EXPECT_EQ(s, 1);
  }
}

}  // namespace
