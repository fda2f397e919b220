// Planar cell grid: list structure and failures of store2_, and the order in
// which repeated getnp2_ calls from one point return the nodes.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "planar_fixture.h"

namespace {

using planar_test::kIntSentinel;
using planar_test::kSentinel;
using planar_test::Nodes;

struct Grid {
  int n_cell;
  std::vector<int> head, next;
  double x_min = kSentinel, y_min = kSentinel, dx = kSentinel, dy = kSentinel;
  int status = kIntSentinel;
};

Grid store(const Nodes& nodes, int n_cell, int n_nodes = -1) {
  Grid g;
  g.n_cell = n_cell;
  const int nn = n_nodes < 0 ? nodes.size() : n_nodes;
  g.head.assign(n_cell > 0 ? n_cell * n_cell : 1, kIntSentinel);
  g.next.assign(std::max<std::size_t>(nodes.x.size(), 1), kIntSentinel);
  store2_(&nn, nodes.x.data(), nodes.y.data(), &n_cell, g.head.data(), g.next.data(), &g.x_min,
          &g.y_min, &g.dx, &g.dy, &g.status);
  return g;
}

struct Found {
  int node;
  double d2;
};

Found search(double qx, double qy, const Nodes& nodes, Grid& g) {
  const int nn = nodes.size();
  Found r{kIntSentinel, kSentinel};
  getnp2_(&qx, &qy, nodes.x.data(), nodes.y.data(), &nn, &g.n_cell, g.head.data(),
          g.next.data(), &g.x_min, &g.y_min, &g.dx, &g.dy, &r.node, &r.d2);
  return r;
}

// Cell along one axis: trunc + 1, clamped to 1..n.
int axis_cell(double q, int n) {
  const double t = std::trunc(q);
  if (t < 0) return 1;
  if (t >= n) return n;
  return static_cast<int>(t) + 1;
}

// The order in which a full sequence of searches from (qx, qy) must return
// the nodes: by squared distance, ties by ring around the start cell, then
// row, column and node index.
std::vector<Found> expected_order(double qx, double qy, const Nodes& nodes, const Grid& g) {
  const int i0 = axis_cell((qx - g.x_min) / g.dx, g.n_cell);
  const int j0 = axis_cell((qy - g.y_min) / g.dy, g.n_cell);
  std::vector<std::tuple<double, int, int, int, int>> keys;
  for (int m = 1; m <= nodes.size(); ++m) {
    const int i = axis_cell((nodes.x[m - 1] - g.x_min) / g.dx, g.n_cell);
    const int j = axis_cell((nodes.y[m - 1] - g.y_min) / g.dy, g.n_cell);
    const double ddx = nodes.x[m - 1] - qx, ddy = nodes.y[m - 1] - qy;
    const int ring = std::max(std::abs(i - i0), std::abs(j - j0));
    keys.emplace_back(ddx * ddx + ddy * ddy, ring, j, i, m);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Found> out;
  for (const auto& k : keys) out.push_back({std::get<4>(k), std::get<0>(k)});
  return out;
}

TEST(Store2, ListsAscendInEveryCellWithHeadTheSmallestIndex) {
  // Nodes 3, 7 and 12 share the upper right cell of a 2 x 2 grid.
  Nodes nodes;
  for (int m = 1; m <= 12; ++m) {
    const bool upper_right = (m == 3 || m == 7 || m == 12);
    nodes.x.push_back(upper_right ? 0.75 + 0.01 * m : 0.1 + 0.01 * m);
    nodes.y.push_back(upper_right ? 0.9 : (m % 2 ? 0.2 : 0.8));
    nodes.f.push_back(0);
  }
  nodes.x[0] = 0.0;   // left edge
  nodes.x[1] = 1.0;   // right edge: column 2, not 3
  nodes.y[3] = 1.0;   // upper edge: row 2
  nodes.y[4] = 0.0;
  Grid g = store(nodes, 2);
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(g.x_min, 0.0);
  EXPECT_EQ(g.dx, 0.5);
  EXPECT_EQ(g.y_min, 0.0);
  EXPECT_EQ(g.dy, 0.5);
  EXPECT_EQ(g.head[1 + 2 * 1], 2);  // cell (2, 2) also holds node 2 at x = 1
  // Cell (2, 2) list: 2 -> 3 -> 7 -> 12 -> 12.
  EXPECT_EQ(g.next[2 - 1], 3);
  EXPECT_EQ(g.next[3 - 1], 7);
  EXPECT_EQ(g.next[7 - 1], 12);
  EXPECT_EQ(g.next[12 - 1], 12);

  // Every node is in exactly one list, in the cell its coordinates give.
  std::vector<int> seen(13, 0);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 2; ++i) {
      int m = g.head[(i - 1) + 2 * (j - 1)];
      int prev = 0;
      while (m != 0) {
        EXPECT_GT(m, prev);
        EXPECT_EQ(axis_cell(nodes.x[m - 1] / 0.5, 2), i) << m;
        EXPECT_EQ(axis_cell(nodes.y[m - 1] / 0.5, 2), j) << m;
        ++seen[m];
        prev = m;
        if (g.next[m - 1] == m) break;
        m = g.next[m - 1];
      }
    }
  }
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(seen[m], 1) << m;
}

TEST(Store2, ExampleCellHoldingSevenThreeTwelve) {
  Nodes nodes;
  for (int m = 1; m <= 12; ++m) {
    // The three grouped nodes lie in the upper right cell of a 3 x 3 grid,
    // all others on the bottom row.
    const bool grouped = (m == 3 || m == 7 || m == 12);
    nodes.x.push_back(grouped ? 11.0 + 0.1 * m : m);
    nodes.y.push_back(grouped ? 12.0 : 0.0);
    nodes.f.push_back(0);
  }
  Grid g = store(nodes, 3);
  ASSERT_EQ(g.status, 0);
  const int i = axis_cell((nodes.x[2] - g.x_min) / g.dx, 3);
  const int j = axis_cell((nodes.y[2] - g.y_min) / g.dy, 3);
  EXPECT_EQ(g.head[(i - 1) + 3 * (j - 1)], 3);
  EXPECT_EQ(g.next[3 - 1], 7);
  EXPECT_EQ(g.next[7 - 1], 12);
  EXPECT_EQ(g.next[12 - 1], 12);
}

TEST(Store2, FailuresWriteOnlyWhatTheyReport) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> x, y;
    int n_cell, n_nodes;
    int status;
    bool frame_written;
  };
  const std::vector<Case> cases = {
      {"one node", {0, 1, 2}, {0, 1, 2}, 2, 1, 1, false},
      {"no nodes", {0, 1, 2}, {0, 1, 2}, 2, 0, 1, false},
      {"no cells", {0, 1, 2}, {0, 1, 2}, 0, 3, 1, false},
      {"one y value", {0, 1, 2}, {4, 4, 4}, 2, 3, 2, true},
      {"one x value", {3, 3, 3}, {0, 1, 2}, 2, 3, 2, true},
      {"NaN x", {0, nan, 2}, {0, 1, 2}, 2, 3, 2, true},
      {"infinite y", {0, 1, 2}, {0, 1, inf}, 2, 3, 2, true},
      {"extent overflows", {-1e308, 0, 1e308}, {0, 1, 2}, 2, 3, 2, true},
  };
  for (const Case& k : cases) {
    Nodes nodes{k.x, k.y, {0, 0, 0}};
    Grid g = store(nodes, k.n_cell, k.n_nodes);
    EXPECT_EQ(g.status, k.status) << k.name;
    for (int h : g.head) EXPECT_EQ(h, kIntSentinel) << k.name;
    for (int t : g.next) EXPECT_EQ(t, kIntSentinel) << k.name;
    if (!k.frame_written) {
      EXPECT_EQ(g.x_min, kSentinel) << k.name;
      EXPECT_EQ(g.dy, kSentinel) << k.name;
    } else {
      EXPECT_NE(g.x_min, kSentinel) << k.name;
      EXPECT_NE(g.dy, kSentinel) << k.name;
    }
  }
  // The degenerate extent still reports its frame.
  Nodes flat{{0, 1, 2}, {4, 4, 4}, {0, 0, 0}};
  Grid g = store(flat, 2);
  EXPECT_EQ(g.x_min, 0.0);
  EXPECT_EQ(g.y_min, 4.0);
  EXPECT_EQ(g.dx, 1.0);
  EXPECT_EQ(g.dy, 0.0);
}

TEST(Getnp2, RepeatedSearchesReturnEveryNodeByDistanceThenVisitingOrder) {
  Nodes random = planar_test::random_nodes(150, 11);
  Nodes grid5 = planar_test::lattice(5);
  struct Case {
    const char* name;
    const Nodes* nodes;
    int n_cell;
    double qx, qy;
  };
  const Case cases[] = {
      {"lattice, query on the centre node", &grid5, 3, 2.0, 2.0},
      {"lattice, query between nodes (many ties)", &grid5, 4, 1.5, 2.5},
      {"lattice, one cell", &grid5, 1, 0.5, 0.5},
      {"lattice, fine grid", &grid5, 9, 3.0, 0.5},
      {"random, inside", &random, 6, 0.4, 0.55},
      {"random, far outside", &random, 6, -30.0, 4.0},
      {"random, single cell", &random, 1, 0.9, 0.1},
  };
  for (const Case& k : cases) {
    Grid g = store(*k.nodes, k.n_cell);
    ASSERT_EQ(g.status, 0) << k.name;
    const std::vector<Found> want = expected_order(k.qx, k.qy, *k.nodes, g);
    for (std::size_t p = 0; p < want.size(); ++p) {
      const Found got = search(k.qx, k.qy, *k.nodes, g);
      ASSERT_EQ(got.node, want[p].node) << k.name << " position " << p + 1;
      ASSERT_EQ(got.d2, want[p].d2) << k.name << " position " << p + 1;
      EXPECT_LT(g.next[got.node - 1], 0) << k.name;  // marked
    }
    const std::vector<int> all_marked = g.next;
    const Found none = search(k.qx, k.qy, *k.nodes, g);
    EXPECT_EQ(none.node, 0) << k.name;
    EXPECT_EQ(none.d2, 0.0) << k.name;
    EXPECT_TRUE(planar_test::same_bits(g.next, all_marked)) << k.name;
  }
}

TEST(Getnp2, SkipsMarkedNodesAndFindsTheNodeAtTheQueryPoint) {
  Nodes nodes = planar_test::lattice(4);
  Grid g = store(nodes, 2);
  ASSERT_EQ(g.status, 0);
  Found at = search(1.0, 2.0, nodes, g);  // node (1, 2) = index 10
  EXPECT_EQ(at.node, 10);
  EXPECT_EQ(at.d2, 0.0);
  // Once marked it is skipped: the next node is one of its unit neighbours.
  Found next = search(1.0, 2.0, nodes, g);
  EXPECT_NE(next.node, 10);
  EXPECT_EQ(next.d2, 1.0);
  // Marked beforehand by the caller: never returned.
  Grid h = store(nodes, 2);
  h.next[10 - 1] = -h.next[10 - 1];
  h.next[6 - 1] = -h.next[6 - 1];
  for (int p = 0; p < 14; ++p) {
    const Found r = search(1.0, 2.0, nodes, h);
    EXPECT_NE(r.node, 10);
    EXPECT_NE(r.node, 6);
    EXPECT_GT(r.node, 0);
  }
  EXPECT_EQ(search(1.0, 2.0, nodes, h).node, 0);
}

TEST(Getnp2, UnusableGridOrQueryReturnsNothingAndMarksNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Nodes nodes = planar_test::random_nodes(30, 5);
  struct Case {
    const char* name;
    int n_cell;
    double dx, dy, qx, qy;
  };
  const Case cases[] = {
      {"zero cell width", 3, 0.0, -1, 0.5, 0.5},
      {"negative cell height", 3, -1, -0.1, 0.5, 0.5},
      {"no cells", 0, -1, -1, 0.5, 0.5},
      {"NaN cell width", 3, nan, -1, 0.5, 0.5},
      {"NaN query", 3, -1, -1, nan, 0.5},
      {"infinite query", 3, -1, -1, 0.5, -inf},
  };
  for (const Case& k : cases) {
    Grid g = store(nodes, 3);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> before = g.next;
    g.n_cell = k.n_cell;
    if (k.dx != -1) g.dx = k.dx;
    if (k.dy != -1) g.dy = k.dy;
    const Found r = search(k.qx, k.qy, nodes, g);
    EXPECT_EQ(r.node, 0) << k.name;
    EXPECT_EQ(r.d2, 0.0) << k.name;
    EXPECT_TRUE(planar_test::same_bits(g.next, before)) << k.name;
  }
}

TEST(Getnp2, HugeQuotientsStayInsideTheGrid) {
  // A query 1e120 away makes every cell quotient far too large for a 32-bit
  // integer; the search still starts in a border cell and finds the node.
  Nodes nodes = planar_test::random_nodes(40, 9);
  Grid g = store(nodes, 5);
  ASSERT_EQ(g.status, 0);
  const std::vector<Found> want = expected_order(1e120, -1e120, nodes, g);
  for (int p = 0; p < 3; ++p) {
    const Found got = search(1e120, -1e120, nodes, g);
    EXPECT_EQ(got.node, want[p].node);
    EXPECT_EQ(got.d2, want[p].d2);
  }
}

// The largest grid, 46340 x 46340 cells: cell (i, j) lies at
// (i - 1) + (j - 1) * 46340, just below 2^31 - 1 in the upper rows. The head
// array is reserved, not committed (untouched pages read as empty cells), and
// the few occupied cells are set by hand, one node per cell.
TEST(Getnp2, LastCellsOfTheLargestGrid) {
  const int n_cell = 46340;
  const std::size_t heads = static_cast<std::size_t>(n_cell) * n_cell;
  void* mem = mmap(nullptr, heads * sizeof(int), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) GTEST_SKIP() << "cannot reserve the head array";
  int* head = static_cast<int*>(mem);

  Nodes nodes;
  const double offsets[][2] = {{0, 0}, {1, 0}, {0, 2}, {-3, 1}, {2, 2}, {-1, -2}, {4, -1}};
  for (const auto& o : offsets) {
    nodes.x.push_back(46330.5 + o[0]);
    nodes.y.push_back(46330.5 + o[1]);
    nodes.f.push_back(nodes.x.size());
  }
  nodes.x.push_back(0.5);  // far corner
  nodes.y.push_back(0.5);
  nodes.f.push_back(100);
  Grid g;
  g.n_cell = n_cell;
  g.x_min = g.y_min = 0.0;
  g.dx = g.dy = 1.0;
  g.next.resize(nodes.x.size());
  for (int m = 1; m <= nodes.size(); ++m) {
    const std::size_t i = static_cast<std::size_t>(nodes.x[m - 1]) + 1;
    const std::size_t j = static_cast<std::size_t>(nodes.y[m - 1]) + 1;
    head[(i - 1) + (j - 1) * n_cell] = m;
    g.next[m - 1] = m;
  }
  const int nn = nodes.size();
  const double qx = 46331.2, qy = 46330.9;

  // The search returns the nodes by distance (all distances differ here).
  std::vector<std::pair<double, int>> want;
  for (int m = 1; m <= nn; ++m) {
    const double ddx = nodes.x[m - 1] - qx, ddy = nodes.y[m - 1] - qy;
    want.emplace_back(ddx * ddx + ddy * ddy, m);
  }
  std::sort(want.begin(), want.end());
  for (int p = 0; p < 4; ++p) {
    double x = qx, y = qy, d2 = -1;
    int node = -1;
    getnp2_(&x, &y, nodes.x.data(), nodes.y.data(), &nn, &n_cell, head, g.next.data(),
            &g.x_min, &g.y_min, &g.dx, &g.dy, &node, &d2);
    EXPECT_EQ(node, want[p].second) << p;
    EXPECT_EQ(d2, want[p].first) << p;
  }
  for (int& t : g.next) t = std::abs(t);

  // Evaluation walks the same cells: exact at a node, a blend near it.
  std::vector<double> radius_sq(nn, 9.0), coef(5 * nn, 0.0);
  const double radius_max = 3.0;
  auto value = [&](double u, double v) {
    return qs2val_(&u, &v, &nn, nodes.x.data(), nodes.y.data(), nodes.f.data(), &n_cell, head,
                   g.next.data(), &g.x_min, &g.y_min, &g.dx, &g.dy, &radius_max,
                   radius_sq.data(), coef.data());
  };
  EXPECT_EQ(value(nodes.x[4], nodes.y[4]), nodes.f[4]);
  const double blend = value(qx, qy);
  EXPECT_GT(blend, 1.0);
  EXPECT_LT(blend, 7.0);
  EXPECT_EQ(value(0.5, 0.5), 100.0);
  munmap(mem, heads * sizeof(int));
}

}  // namespace
