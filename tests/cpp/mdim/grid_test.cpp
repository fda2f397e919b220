// Cell grid and nearest-node search of the m-dimensional family: cell
// numbering and list order on small fixtures, status codes with what they
// leave untouched, and search sequences checked against a brute-force
// ordering (distance, then layer, then odometer order of the cell, then
// node index).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <tuple>
#include <vector>

#include "mdim/fixture.h"
#include "mdim/registration.h"

namespace {

using mdim_test::cells_of;

struct Grid {
  int m, n, n_cell, status = -1;
  std::vector<double> x, cell_size, grid_min, search_work;
  std::vector<int> cell_head, node_next;

  Grid(int m_, std::vector<double> x_, int n_cell_)
      : m(m_), n(static_cast<int>(x_.size()) / m_), n_cell(n_cell_), x(std::move(x_)),
        cell_size(m_, -7.0), grid_min(m_, -7.0), search_work(5 * m_, -7.0),
        cell_head(cells_of(m_, n_cell_), -7), node_next(n, -7) {}

  int store() {
    const int unused = -1;
    storem_(&m, &n, x.data(), &n_cell, &status, &unused, nullptr, cell_size.data(),
            grid_min.data(), nullptr, cell_head.data(), node_next.data(), nullptr, nullptr);
    return status;
  }

  std::pair<int, double> nearest(int center) {
    int node = -5;
    double d_sq = -5.0;
    const int unused = -1;
    getnpm_(&m, &unused, x.data(), &center, &n_cell, &node, &d_sq, &unused, nullptr,
            cell_size.data(), grid_min.data(), nullptr, cell_head.data(), node_next.data(),
            nullptr, search_work.data());
    return {node, d_sq};
  }

  // Nodes of a cell's list, following node_next to the self-link.
  std::vector<int> list(long element) const {
    std::vector<int> nodes;
    int k = cell_head[element];
    while (k != 0 && nodes.size() <= static_cast<std::size_t>(n)) {
      nodes.push_back(k);
      const int t = std::abs(node_next[k - 1]);
      if (t == k) break;
      k = t;
    }
    return nodes;
  }

  // Every node in exactly one list, each list ascending.
  void expect_consistent_lists() const {
    std::vector<int> seen(n, 0);
    for (std::size_t e = 0; e < cell_head.size(); ++e) {
      ASSERT_GE(cell_head[e], 0);
      ASSERT_LE(cell_head[e], n);
      const std::vector<int> nodes = list(static_cast<long>(e));
      EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end()));
      for (int k : nodes) ++seen[k - 1];
    }
    for (int k = 1; k <= n; ++k) EXPECT_EQ(seen[k - 1], 1) << "node " << k;
  }
};

TEST(MdimStore, CellNumberingFirstAxisFastest) {
  // m = 4, n_cell = 3 over [0, 3]^4: node 3 lies in cell (2, 1, 3, 1).
  Grid g(4, {0, 0, 0, 0, 3, 3, 3, 3, 1.5, 0.5, 2.5, 0.5}, 3);
  ASSERT_EQ(g.store(), 0);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(g.grid_min[j], 0.0);
    EXPECT_EQ(g.cell_size[j], 1.0);
  }
  EXPECT_EQ(g.cell_head[19], 3);
  EXPECT_EQ(g.cell_head[0], 1);
  EXPECT_EQ(g.cell_head[80], 2);  // the upper corner lies in cell (3, 3, 3, 3)
  int filled = 0;
  for (int h : g.cell_head) filled += h != 0;
  EXPECT_EQ(filled, 3);
  EXPECT_EQ(g.node_next, (std::vector<int>{1, 2, 3}));
}

TEST(MdimStore, ListsAscendWithTailLinkedToItself) {
  // Nodes 3, 7 and 12 share the lower-left cell of a 2 x 2 grid over [0, 4]^2.
  std::vector<double> x;
  for (int k = 1; k <= 12; ++k) {
    const bool low = k == 3 || k == 7 || k == 12;
    x.push_back(low ? 0.1 * k : 2.5 + 0.05 * k);
    x.push_back(low ? 1.9 - 0.1 * k : 2.5 + 0.1 * k);
  }
  x[0] = 0.0;  // node 1 at (0, 4) carries the lower bound of axis 1
  x[1] = 4.0;
  x[2] = 4.0;  // node 2 at (4, 0)
  x[3] = 0.0;
  Grid g(2, x, 2);
  ASSERT_EQ(g.store(), 0);
  EXPECT_EQ(g.list(0), (std::vector<int>{3, 7, 12}));
  EXPECT_EQ(g.cell_head[0], 3);
  EXPECT_EQ(g.node_next[3 - 1], 7);
  EXPECT_EQ(g.node_next[7 - 1], 12);
  EXPECT_EQ(g.node_next[12 - 1], 12);
  g.expect_consistent_lists();
}

TEST(MdimStore, BadCountsWriteNothing) {
  struct Case {
    int m, n, n_cell;
  };
  const Case cases[] = {{0, 4, 2}, {2, 1, 2}, {2, 4, 0}, {2, 0, 2}, {-1, 4, 2},
                        {2, 4, 46341},   // 46341^2 exceeds 2^31 - 1
                        {31, 4, 2}};     // 2^31
  for (const Case& k : cases) {
    std::vector<double> x(8, 0.5), cell_size(4, -7), grid_min(4, -7);
    std::vector<int> cell_head(4, -7), node_next(4, -7);
    int status = -1, m = k.m, n = k.n, nc = k.n_cell;
    storem_(&m, &n, x.data(), &nc, &status, nullptr, nullptr, cell_size.data(),
            grid_min.data(), nullptr, cell_head.data(), node_next.data(), nullptr, nullptr);
    EXPECT_EQ(status, 1) << k.m << " " << k.n << " " << k.n_cell;
    EXPECT_EQ(cell_size, std::vector<double>(4, -7));
    EXPECT_EQ(grid_min, std::vector<double>(4, -7));
    EXPECT_EQ(cell_head, std::vector<int>(4, -7));
    EXPECT_EQ(node_next, std::vector<int>(4, -7));
  }
}

TEST(MdimStore, ZeroExtentStopsAtThatAxis) {
  // Axis 2 is 5 for every node; axis 3 still holds its largest value.
  Grid g(3, {1, 5, 0, 3, 5, 8, 2, 5, -1}, 2);
  EXPECT_EQ(g.store(), 2);
  EXPECT_EQ(g.grid_min, (std::vector<double>{1, 5, -1}));
  EXPECT_EQ(g.cell_size, (std::vector<double>{1, 0, 8}));
  EXPECT_EQ(g.cell_head, std::vector<int>(8, -7));
  EXPECT_EQ(g.node_next, std::vector<int>(3, -7));
}

TEST(MdimStore, OneDimensionAndUpperFace) {
  Grid g(1, {0.0, 1.0, 0.25, 0.5, 0.7499999999999999, 0.75}, 4);
  ASSERT_EQ(g.store(), 0);
  EXPECT_EQ(g.list(0), (std::vector<int>{1}));
  EXPECT_EQ(g.list(1), (std::vector<int>{3}));
  EXPECT_EQ(g.list(2), (std::vector<int>{4, 5}));
  EXPECT_EQ(g.list(3), (std::vector<int>{2, 6}));  // 1.0 is on the upper face
}

TEST(MdimStore, NonFiniteCoordinatesStayInsideTheGrid) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> sets = {
      {nan, 0.0, 1.0, 1.0, 0.5, 0.25, 0.2, 0.9},  // NaN in node 1: its axis has a NaN extent
      {0.0, 0.0, nan, 1.0, 1.0, 0.25, 0.2, 0.9},  // NaN in a later node is ignored
      {0.0, 0.0, inf, 1.0, 0.5, -inf, 0.2, 0.9},
  };
  for (std::size_t i = 0; i < sets.size(); ++i) {
    Grid g(2, sets[i], 3);
    ASSERT_EQ(g.store(), 0);
    g.expect_consistent_lists();
    g.node_next[0] = -g.node_next[0];
    if (i == 0) {
      // A NaN cell extent makes the grid unusable for a search.
      EXPECT_EQ(g.nearest(1).first, 0);
      continue;
    }
    // A search sequence returns every other node once, NaN distances last, then ends.
    std::vector<int> got;
    for (int call = 0; call < 4; ++call) got.push_back(g.nearest(1).first);
    if (i == 1) {
      EXPECT_EQ(got[2], 2);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0, 2, 3, 4}));
  }
}

// Brute-force order of the search from `center`: squared distance, layer
// about the start cell, cell in odometer order (last axis most significant),
// node index.
std::vector<int> brute_force_order(const Grid& g, int center) {
  const int m = g.m;
  auto coord = [&](int k, int j) { return g.x[static_cast<std::size_t>(k - 1) * m + j]; };
  auto clamp_cell = [&](long c) { return std::min<long>(std::max<long>(c, 1), g.n_cell); };
  std::vector<long> start(m);
  for (int j = 0; j < m; ++j) {
    start[j] = clamp_cell(static_cast<long>(std::trunc((coord(center, j) - g.grid_min[j]) /
                                                       g.cell_size[j])) + 1);
  }
  using Key = std::tuple<double, long, std::vector<long>, int>;
  std::vector<Key> keys;
  for (int k = 1; k <= g.n; ++k) {
    if (k == center) continue;
    double d_sq = 0;
    long layer = 0;
    std::vector<long> cell(m);
    for (int j = 0; j < m; ++j) {
      const double d = coord(center, j) - coord(k, j);
      d_sq += d * d;
      cell[j] = clamp_cell(static_cast<long>(
          std::trunc((coord(k, j) - g.grid_min[j]) / g.cell_size[j] + 1.0)));
      layer = std::max(layer, std::abs(cell[j] - start[j]));
    }
    std::reverse(cell.begin(), cell.end());
    keys.emplace_back(d_sq, layer, cell, k);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<int> order;
  for (const Key& key : keys) order.push_back(std::get<3>(key));
  return order;
}

void expect_search_sequence(Grid& g, int center) {
  const std::vector<int> expected = brute_force_order(g, center);
  g.node_next[center - 1] = -g.node_next[center - 1];
  double last = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto [node, d_sq] = g.nearest(center);
    ASSERT_EQ(node, expected[i]) << "centre " << center << ", call " << i + 1;
    EXPECT_GE(d_sq, last);
    EXPECT_LT(g.node_next[node - 1], 0);
    last = d_sq;
  }
  const auto [node, d_sq] = g.nearest(center);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(d_sq, 0.0);
  for (int& t : g.node_next) t = std::abs(t);
}

TEST(MdimSearch, LatticeWithTiesMatchesBruteForce) {
  // Points of {0..4}^3 in shuffled index order, about a third left out; many
  // equal distances. Cell boundaries fall between lattice points.
  std::mt19937 gen(11);
  std::vector<std::vector<double>> points;
  for (int c = 0; c <= 4; ++c)
    for (int b = 0; b <= 4; ++b)
      for (int a = 0; a <= 4; ++a) {
        const bool corner = (a == 0 && b == 0 && c == 0) || (a == 4 && b == 4 && c == 4);
        if (corner || gen() % 3 != 0) points.push_back({double(a), double(b), double(c)});
      }
  std::shuffle(points.begin(), points.end(), gen);
  std::vector<double> x;
  for (const auto& p : points) x.insert(x.end(), p.begin(), p.end());
  Grid g(3, x, 3);
  ASSERT_EQ(g.store(), 0);
  for (int center : {1, 2, 17, 40, g.n}) expect_search_sequence(g, center);
}

TEST(MdimSearch, RandomNodesMatchBruteForce) {
  struct Case {
    int m, n, n_cell;
  };
  const Case cases[] = {{1, 30, 5}, {2, 60, 4}, {4, 80, 3}, {5, 40, 1}};
  for (const Case& k : cases) {
    Grid g(k.m, mdim_test::random_nodes(k.m, k.n, 5u + k.m), k.n_cell);
    ASSERT_EQ(g.store(), 0);
    for (int center : {1, k.n / 2, k.n}) expect_search_sequence(g, center);
  }
}

TEST(MdimSearch, UnmarkedCenterComesFirst) {
  Grid g(2, mdim_test::random_nodes(2, 20, 3), 3);
  ASSERT_EQ(g.store(), 0);
  const auto [node, d_sq] = g.nearest(7);
  EXPECT_EQ(node, 7);
  EXPECT_EQ(d_sq, 0.0);
  EXPECT_LT(g.node_next[6], 0);
}

TEST(MdimSearch, NearCoincidentNodeOnTheUpperFaceKeepsTheSearchInside) {
  // Node 2 lies 1e-12 below node 1, across the cell boundary of axis 2; along
  // axis 1 both sit on the upper face, where 1e-12 vanishes against 2^20. The
  // box about node 1 then starts past the last cell of axis 1 unless it is
  // held inside the grid, and the odometer would step into cell (3, 2).
  const double big = 1048576.0;
  Grid g(2, {big, 1.0, big, 1.0 - 1e-12, 0.0, 0.0, 0.0, 2.0}, 2);
  ASSERT_EQ(g.store(), 0);
  ASSERT_EQ(g.list(1), (std::vector<int>{2}));  // cell (2, 1)
  ASSERT_EQ(g.list(3), (std::vector<int>{1}));  // cell (2, 2)
  for (int k : {1, 3, 4}) g.node_next[k - 1] = -g.node_next[k - 1];
  const auto [node, d_sq] = g.nearest(1);
  EXPECT_EQ(node, 2);
  EXPECT_GT(d_sq, 0.0);
  EXPECT_LT(d_sq, 1e-23);
  for (std::size_t j = 0; j < 2; ++j) {
    for (std::size_t col = 0; col < 5; ++col) {
      EXPECT_GE(g.search_work[col * 2 + j], col == 0 ? 0.0 : 1.0);
    }
    EXPECT_LE(g.search_work[3 * 2 + j], 2.0);  // box bounds within 1..n_cell
    EXPECT_LE(g.search_work[4 * 2 + j], 2.0);
  }
}

TEST(MdimSearch, InvalidGridReturnsNothingAndMarksNothing) {
  Grid g(2, mdim_test::random_nodes(2, 10, 4), 2);
  ASSERT_EQ(g.store(), 0);
  const std::vector<int> links = g.node_next;
  struct Case {
    int m, n_cell;
    double cell_size_2;
  };
  const Case cases[] = {{0, 2, 1.0}, {2, 0, 1.0}, {2, 2, 0.0}, {2, 2, -1.0},
                        {2, 2, std::numeric_limits<double>::quiet_NaN()}, {2, 46341, 1.0}};
  for (const Case& k : cases) {
    Grid h = g;
    h.m = k.m;
    h.n_cell = k.n_cell;
    h.cell_size[1] = k.cell_size_2;
    const auto [node, d_sq] = h.nearest(3);
    EXPECT_EQ(node, 0);
    EXPECT_EQ(d_sq, 0.0);
    EXPECT_EQ(h.node_next, links);
  }
}

}  // namespace

namespace {

// Nodes binned with trunc(q + 1.0): node 3 lies the last double below the
// boundary of cells 4 and 5 along axis 1, and q + 1.0 rounds it into cell 5.
// Node 2 is found first from node 1 (same cell); its distance alone would
// bound the search box at cell 4, which never reaches the nearer node 3.
const std::vector<double> boundary_nodes = {3.5, 2.3, 3.0000000000000004, 2.30000001,
                                            4.0 - 0x1p-51, 2.3, 0.0, 0.0, 5.0, 5.0};

}  // namespace

TEST(MdimSearch, NodeBinnedAcrossACellBoundaryIsStillFoundInOrder) {
  Grid g(2, boundary_nodes, 5);
  ASSERT_EQ(g.store(), 0);
  ASSERT_EQ(g.list(4 + 2 * 5), (std::vector<int>{3}));  // cell (5, 3), not (4, 3)
  g.node_next[0] = -g.node_next[0];
  std::vector<int> order;
  for (int call = 0; call < 4; ++call) order.push_back(g.nearest(1).first);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 5, 4}));
}

TEST(MdimSearch, BoxOfAVeryCloseFirstNodeOnTheUpperFaceStaysInTheGrid) {
  // From node 2 the first node found is node 3, 2.2e-16 away; both lie on
  // the upper face of axis 1, where the box's lower bound would be cell 3 of
  // 2 without clamping, and the odometer would read past cell_head.
  Grid g(2, {0.0, 1.0, 1e6, 0.5, 1e6, 0.49999999999999978, 1e6, 0.0}, 2);
  ASSERT_EQ(g.store(), 0);
  g.node_next[1] = -g.node_next[1];
  std::vector<int> order;
  for (int call = 0; call < 3; ++call) order.push_back(g.nearest(2).first);
  EXPECT_EQ(order, (std::vector<int>{3, 4, 1}));
  EXPECT_EQ(g.nearest(2).first, 0);
}
