// The evaluation index and the orders of the prepared interpolant: the
// index reports every node whose ball holds a point (against brute force,
// on uniform, clustered and duplicated-radius sets, in 1 to 4 dimensions),
// the ball grid lists them by rank in the point's cell, the number of
// boxes is that of the recursive definition, the internal
// order walks the grid lists, and the point order is a permutation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "shared/cover_tree.h"
#include "shared/prepared.h"

namespace {

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

Index recursive_size(Index t, Index len) {
  if (len <= shared::kLeafSize) return t + 1;
  return std::max(recursive_size(2 * t + 1, len / 2), recursive_size(2 * t + 2, len - len / 2));
}

TEST(CoverTree, SizeMatchesTheRecursiveTree) {
  for (Index n = 1; n <= 3000; ++n) EXPECT_EQ(shared::cover_tree_size(n), recursive_size(0, n)) << n;
  EXPECT_EQ(shared::cover_tree_size(0), 0);
}

struct Case {
  const char* name;
  int n_dim;
  int n;
  bool clustered;
};

class CoverTreeQuery : public ::testing::TestWithParam<Case> {};

// Node-major coordinates (d x n) and squared radii, from very small to
// covering all.
struct Balls {
  std::vector<Real> x, rsq;
};

Balls make_balls(const Case& c, std::mt19937& gen) {
  std::uniform_real_distribution<Real> unit(0.0, 1.0);
  std::normal_distribution<Real> spread(0.0, 1e-3);
  const Index d = c.n_dim, n = c.n;
  Balls b{std::vector<Real>(d * n), std::vector<Real>(n)};
  for (Index k = 0; k < n; ++k) {
    const bool in_cluster = c.clustered && k % 10 != 0;
    for (Index j = 0; j < d; ++j) b.x[j + k * d] = in_cluster ? 0.5 + spread(gen) : unit(gen);
    const Real r = in_cluster ? 2e-3 * unit(gen) : 0.3 * unit(gen) * unit(gen);
    b.rsq[k] = k == 5 ? 4.0 : r * r;
  }
  return b;
}

// Points at nodes, in the cluster, and over and around the unit box.
std::vector<Real> query_point(Index q, Index d, const std::vector<Real>& x, std::mt19937& gen) {
  std::uniform_real_distribution<Real> unit(0.0, 1.0);
  std::normal_distribution<Real> spread(0.0, 1e-3);
  const Index n = static_cast<Index>(x.size()) / d;
  std::vector<Real> p(d);
  for (Index j = 0; j < d; ++j) {
    p[j] = q % 3 == 0 ? x[j + (q % n) * d] : (q % 3 == 1 ? 0.5 + spread(gen) : 1.4 * unit(gen) - 0.2);
  }
  return p;
}

bool in_ball(const std::vector<Real>& x, Index d, Index k, const Real* p, Real rsq) {
  Real ds = 0.0;
  for (Index j = 0; j < d; ++j) ds += (p[j] - x[j + k * d]) * (p[j] - x[j + k * d]);
  return ds < rsq || ds == 0.0;
}

TEST_P(CoverTreeQuery, FindsEveryBallHoldingThePoint) {
  const Case c = GetParam();
  std::mt19937 gen(7 + c.n_dim);
  const Index d = c.n_dim, n = c.n;
  const Balls balls = make_balls(c, gen);
  const std::vector<Real>& x = balls.x;
  const std::vector<Real>& rsq = balls.rsq;
  std::vector<Int> order(n);
  std::vector<Real> boxes(2 * d * shared::cover_tree_size(n), 0.0);
  shared::build_cover_tree(n, d, x.data(), 1, d, rsq.data(), order.data(), boxes.data());
  std::vector<Int> sorted(order);
  std::sort(sorted.begin(), sorted.end());
  for (Index k = 0; k < n; ++k) ASSERT_EQ(sorted[k], k);

  const shared::CoverTree tree{n, d, boxes.data()};
  for (int q = 0; q < 300; ++q) {
    const std::vector<Real> p = query_point(q, d, x, gen);
    std::set<Index> found;
    Index last = -1;
    shared::for_leaf_nodes_at(tree, p.data(), [&](Index pos) {
      EXPECT_GT(pos, last);  // ascending positions
      last = pos;
      found.insert(order[pos]);
    });
    for (Index k = 0; k < n; ++k) {
      Real ds = 0.0;
      for (Index j = 0; j < d; ++j) ds += (p[j] - x[j + k * d]) * (p[j] - x[j + k * d]);
      if (ds < rsq[k]) {
        EXPECT_TRUE(found.count(k)) << c.name << " point " << q << " node " << k;
      }
    }
  }
}

// The ball grid over the points lists, in the cell of each point that has a
// list, every node whose ball holds the point, in ascending rank; cells
// crowded by the cluster are left to the tree, and a rank that is not a
// permutation is refused.
TEST_P(CoverTreeQuery, BallGridListsEveryBallHoldingThePointByRank) {
  const Case c = GetParam();
  std::mt19937 gen(11 + c.n_dim);
  const Index d = c.n_dim, n = c.n;
  const Balls balls = make_balls(c, gen);
  const Index n_eval = 900;
  std::vector<Real> pts(n_eval * d);
  for (Index i = 0; i < n_eval; ++i) {
    const std::vector<Real> p = query_point(i, d, balls.x, gen);
    for (Index j = 0; j < d; ++j) pts[i + j * n_eval] = p[j];
  }
  std::vector<Int> rank(n);
  for (Index k = 0; k < n; ++k) rank[k] = static_cast<Int>(k);
  std::shuffle(rank.begin(), rank.end(), gen);

  // Over the points' box, and over the inner half of the nodes' box with
  // fewer entries per node (as the lists kept with a fit): points outside
  // it fall in its edge cells.
  Real lo[shared::kMaxBallGridDim], hi[shared::kMaxBallGridDim];
  for (Index j = 0; j < d; ++j) {
    lo[j] = hi[j] = balls.x[j];
    for (Index k = 0; k < n; ++k) {
      lo[j] = std::min(lo[j], balls.x[j + k * d]);
      hi[j] = std::max(hi[j], balls.x[j + k * d]);
    }
    const Real quarter = 0.25 * (hi[j] - lo[j]);
    lo[j] += quarter;
    hi[j] -= quarter;
  }
  for (const bool over_box : {false, true}) {
    SCOPED_TRACE(over_box ? "box" : "points");
    shared::BallGrid grid;
    const Index per_node = over_box ? 8 : 16;
    const Index entries =
        over_box ? shared::plan_ball_grid_box(n, d, balls.x.data(), 1, d, balls.rsq.data(), lo, hi,
                                              per_node, grid)
                 : shared::plan_ball_grid(n, d, balls.x.data(), 1, d, balls.rsq.data(), n_eval,
                                          pts.data(), grid);
    ASSERT_GT(entries, 0);
    ASSERT_LE(entries, per_node * n + 64);
    const Index cells = grid.n_cells();
    std::vector<Int> start(cells + 1), listed(entries), by_rank(n), spans(2 * d * n);
    std::vector<unsigned char> crowded(cells);
    ASSERT_TRUE(shared::fill_ball_grid(n, balls.x.data(), 1, d, balls.rsq.data(), rank.data(), grid,
                                       start.data(), listed.data(), crowded.data(), by_rank.data(),
                                       spans.data()));
    Index with_list = 0;
    for (Index i = 0; i < n_eval; ++i) {
      Real p[shared::kMaxBallGridDim];
      for (Index j = 0; j < d; ++j) p[j] = pts[i + j * n_eval];
      const Index cell = grid.list_of(p);
      if (cell < 0) continue;
      ++with_list;
      std::set<Index> found;
      for (Int e = start[cell]; e < start[cell + 1]; ++e) {
        if (e > start[cell]) {
          EXPECT_LT(rank[listed[e - 1]], rank[listed[e]]);
        }
        found.insert(listed[e]);
      }
      for (Index k = 0; k < n; ++k) {
        if (in_ball(balls.x, d, k, p, balls.rsq[k])) {
          EXPECT_TRUE(found.count(k)) << c.name << " point " << i << " node " << k;
        }
      }
    }
    if (!over_box) {
      EXPECT_GT(with_list, n_eval / 4) << c.name;
    }
  }
  shared::BallGrid grid;
  const Index entries = shared::plan_ball_grid(n, d, balls.x.data(), 1, d, balls.rsq.data(),
                                               n_eval, pts.data(), grid);
  const Index cells = grid.n_cells();
  std::vector<Int> start(cells + 1), listed(entries), by_rank(n), spans(2 * d * n);
  std::vector<unsigned char> crowded(cells);
  if (n > 1) {
    std::swap(rank[0], rank[1]);
    rank[0] = rank[1];
    EXPECT_FALSE(shared::fill_ball_grid(n, balls.x.data(), 1, d, balls.rsq.data(), rank.data(),
                                        grid, start.data(), listed.data(), crowded.data(),
                                        by_rank.data(), spans.data()));
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, CoverTreeQuery,
                         ::testing::Values(Case{"line", 1, 500, false}, Case{"plane", 2, 2000, false},
                                           Case{"clustered_plane", 2, 2000, true},
                                           Case{"space", 3, 1500, false},
                                           Case{"clustered_4d", 4, 1200, true},
                                           Case{"tiny", 2, 3, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A family for evaluate_points(): nodes in index order, a walk that keeps
// the even nodes only among those beyond its edge along some axis (its
// radius_max lies below the largest radius, so that many are), and a blend
// that records the candidates' ranks in their order.
struct ToyFamily {
  Index d;
  const Real* x;  // d x n, index order
  const Real* rsq;
  const Int* rank;
  Real r_max;
  Index dim() const { return d; }
  Real coord(Index k, Index j) const { return x[j + k * d]; }
  Real radius_sq(Index k) const { return rsq[k]; }
  Real dist_sq(Index k, const Real* p) const {
    Real s = 0.0;
    for (Index j = 0; j < d; ++j) s += (p[j] - coord(k, j)) * (p[j] - coord(k, j));
    return s;
  }
  Real grid_min(Index) const { return 0.0; }
  Real cell_size(Index) const { return 0.1; }
  Index n_cell() const { return 10; }
  Real radius_max() const { return r_max; }
  bool walked(Index k, const Real*) const { return rank[k] % 2 == 0; }
  bool blend(const Int* nodes, Index count, const Real*, bool, Real* result) const {
    Real code = 0.0;
    for (Index c = 0; c < count; ++c) code = code * 7.0 + static_cast<Real>(rank[nodes[c]] + 1);
    result[0] = code;
    result[1] = static_cast<Real>(count);
    return count > 0;
  }
};

// Cell lists over a box narrower than the points give, point by point, the
// candidates of the tree and of brute force in rank order; lists that name
// no node leave their points to the tree; too little room is reported.
TEST(EvaluatePoints, CellListsGiveTheTreesCandidatesInRankOrder) {
  for (const Index d : {2, 3}) {
    SCOPED_TRACE(d);
    std::mt19937 gen(17 + d);
    std::uniform_real_distribution<Real> unit(0.0, 1.0);
    const Index n = 700, n_eval = 600;
    std::vector<Real> x0(d * n), rsq0(n);
    for (Index k = 0; k < n; ++k) {
      for (Index j = 0; j < d; ++j) x0[j + k * d] = unit(gen);
      const Real r = 0.1 + 0.1 * unit(gen);
      rsq0[k] = r * r;
    }
    std::vector<Int> order(n);
    std::vector<Real> boxes(2 * d * shared::cover_tree_size(n), 0.0);
    shared::build_cover_tree(n, d, x0.data(), 1, d, rsq0.data(), order.data(), boxes.data());
    std::vector<Real> x(d * n), rsq(n);
    for (Index q = 0; q < n; ++q) {
      for (Index j = 0; j < d; ++j) x[j + q * d] = x0[j + order[q] * d];
      rsq[q] = rsq0[order[q]];
    }
    std::vector<Real> pts(n_eval * d);
    for (Index i = 0; i < n_eval; ++i) {
      for (Index j = 0; j < d; ++j) {
        pts[i + j * n_eval] = i % 4 == 0 ? x[j + (i % n) * d] : 1.6 * unit(gen) - 0.3;
      }
    }
    pts[1] = std::nan("");
    const ToyFamily fam{d, x.data(), rsq.data(), order.data(), 0.15};
    const shared::CoverTree tree{n, d, boxes.data()};
    const Real lo[3] = {0.2, 0.2, 0.2}, hi[3] = {0.8, 0.8, 0.8};
    shared::BallGrid grid;
    const Index entries =
        shared::plan_ball_grid_box(n, d, x.data(), 1, d, rsq.data(), lo, hi, 8, grid);
    ASSERT_GT(entries, 0);
    const Index cells = grid.n_cells();
    std::vector<Int> start(cells + 1), listed(entries), by_rank(n), spans(2 * d * n);
    std::vector<unsigned char> crowded(cells);
    ASSERT_TRUE(shared::fill_ball_grid(n, x.data(), 1, d, rsq.data(), order.data(), grid,
                                       start.data(), listed.data(), crowded.data(),
                                       by_rank.data(), spans.data()));
    std::vector<std::uint64_t> keys(n);
    std::vector<Int> candidates(n);
    auto run = [&](const shared::BallGrid* g, Index capacity, std::vector<Real>& out,
                   std::vector<int>& covered) {
      out.assign(2 * n_eval, -1.0);
      covered.assign(n_eval, -1);
      return shared::evaluate_points(fam, tree, g, n_eval, pts.data(), nullptr, order.data(),
                                     false, 2, out.data(), covered.data(), capacity, keys.data(),
                                     candidates.data());
    };
    std::vector<Real> from_tree, from_lists;
    std::vector<int> cov_tree, cov_lists;
    ASSERT_TRUE(run(nullptr, n, from_tree, cov_tree));
    ASSERT_TRUE(run(&grid, n, from_lists, cov_lists));
    EXPECT_EQ(from_lists, from_tree);
    EXPECT_EQ(cov_lists, cov_tree);
    // In the order of the lists' cells (the points of a cell together, the
    // points that are not finite last) each point keeps its results.
    std::vector<Int> by_cell(n_eval), cell_scratch(shared::list_order_scratch(grid, n_eval));
    shared::list_order(grid, n_eval, pts.data(), by_cell.data(), cell_scratch.data());
    Index previous = 0;
    for (Index s = 0; s < n_eval; ++s) {
      Real p[3];
      for (Index j = 0; j < d; ++j) p[j] = pts[by_cell[s] + j * n_eval];
      const Index c = grid.cell_of(p) < 0 ? cells : grid.cell_of(p);
      ASSERT_GE(c, previous) << s;
      previous = c;
    }
    std::vector<Real> in_order(2 * n_eval, -1.0);
    std::vector<int> cov_order(n_eval, -1);
    ASSERT_TRUE(shared::evaluate_points(fam, tree, &grid, n_eval, pts.data(), by_cell.data(),
                                        order.data(), false, 2, in_order.data(),
                                        cov_order.data(), n, keys.data(), candidates.data()));
    EXPECT_EQ(in_order, from_tree);
    EXPECT_EQ(cov_order, cov_tree);
    std::sort(by_cell.begin(), by_cell.end());
    for (Index i = 0; i < n_eval; ++i) ASSERT_EQ(by_cell[i], i);
    // Brute force: the balls holding the point, the walk's rule near its
    // edge, in rank order.
    Index checked = 0;
    for (Index i = 0; i < n_eval; i += 7) {
      Real p[3];
      for (Index j = 0; j < d; ++j) p[j] = pts[i + j * n_eval];
      std::vector<Int> want;
      for (Index r = 0; r < n; ++r) {
        const Index k = by_rank[r];
        if (!in_ball(x, d, k, p, rsq[k])) continue;
        bool beyond = false;
        for (Index j = 0; j < d; ++j) {
          const Real edge = 0.15 - 1e-7 * (0.15 + std::fabs(p[j]) + 1.0);
          beyond |= std::fabs(p[j] - x[j + k * d]) > edge;
        }
        if (beyond && !fam.walked(k, p)) continue;
        want.push_back(static_cast<Int>(k));
      }
      Real wanted[2];
      fam.blend(want.data(), static_cast<Index>(want.size()), p, false, wanted);
      if (std::isnan(p[0])) continue;
      EXPECT_EQ(from_lists[i], wanted[0]) << i;
      ++checked;
    }
    EXPECT_GT(checked, 50);
    // Entries that name no node, and a list end beyond the entries.
    std::vector<Int> damaged(listed);
    for (Index e = 0; e < static_cast<Index>(damaged.size()); e += 5) damaged[e] = n + 3;
    shared::BallGrid bad = grid;
    bad.nodes = damaged.data();
    ASSERT_TRUE(run(&bad, n, from_lists, cov_lists));
    EXPECT_EQ(from_lists, from_tree);
    std::vector<Int> bad_start(start);
    bad_start[cells / 2] = static_cast<Int>(grid.n_entries + 10);
    bad = grid;
    bad.start = bad_start.data();
    ASSERT_TRUE(run(&bad, n, from_lists, cov_lists));
    EXPECT_EQ(from_lists, from_tree);
    EXPECT_FALSE(run(&grid, 3, from_lists, cov_lists));
  }
}

// The cell-list scan against the test written out, in 2 and 3 dimensions,
// on lists of every length up to 13 (whole groups of four and tails),
// nodes at the point, radii of 0 and NaN, and an entry that is not a node.
TEST(ScanColumns, KeepsTheCoveringEntriesInListOrder) {
  for (const Index d : {2, 3}) {
    std::mt19937 gen(5 + d);
    std::uniform_real_distribution<Real> unit(0.0, 1.0);
    const Index n = 40;
    std::vector<std::vector<Real>> cols(d, std::vector<Real>(n));
    std::vector<Real> rsq(n);
    for (Index k = 0; k < n; ++k) {
      for (Index j = 0; j < d; ++j) cols[j][k] = unit(gen);
      rsq[k] = 0.3 * unit(gen);
    }
    rsq[3] = 0.0;
    rsq[4] = std::nan("");
    Real p[3];
    for (Index j = 0; j < d; ++j) {
      p[j] = cols[j][3];  // the point is node 3, whose radius is 0, and node 5
      cols[j][5] = p[j];
    }
    const Real* col[3] = {cols[0].data(), cols[1].data(), d > 2 ? cols[2].data() : nullptr};
    for (Index len = 0; len <= 13; ++len) {
      for (const Real edge_sq : {-1.0, 0.05, 1.0}) {
        SCOPED_TRACE(testing::Message() << d << " " << len << " " << edge_sq);
        std::vector<Int> entries(len);
        for (auto& e : entries) e = static_cast<Int>(gen() % n);
        if (len > 2) entries[1] = 3;
        std::vector<Int> want;
        bool want_check = false;
        for (const Int k : entries) {
          Real ds = 0.0;
          for (Index j = 0; j < d; ++j) ds += (p[j] - col[j][k]) * (p[j] - col[j][k]);
          if (!(ds < rsq[k]) && ds != 0.0) continue;
          want.push_back(k);
          want_check |= !(ds < edge_sq);
        }
        std::vector<Int> out(len + 1, -7);
        bool check = false;
        const Index count = shared::scan_columns(entries.data(), len, n, d, col, rsq.data(), p,
                                                 edge_sq, out.data(), check);
        ASSERT_EQ(count, static_cast<Index>(want.size()));
        out.resize(count);
        EXPECT_EQ(out, want);
        EXPECT_EQ(check, want_check);
        if (len == 0) continue;
        for (const Int bad : {Int{-1}, static_cast<Int>(n)}) {
          entries[len - 1] = bad;
          EXPECT_EQ(shared::scan_columns(entries.data(), len, n, d, col, rsq.data(), p, edge_sq,
                                         out.data(), check),
                    -1);
        }
      }
    }
  }
}

TEST(CellOrder, FollowsTheListsAndRenumbersThem) {
  // Cells: 0 -> 3, 5; 1 empty; 2 -> 1, 2, 4 (1-based nodes).
  const std::vector<Int> head = {3, 0, 1};
  const std::vector<Int> next = {2, 4, 5, 4, 5};
  std::vector<Int> order(5), position(5), head_out(3), next_out(5);
  ASSERT_TRUE(shared::cell_order(5, 3, head.data(), next.data(), order.data(), position.data()));
  EXPECT_EQ(order, (std::vector<Int>{3, 5, 1, 2, 4}));
  shared::renumber_grid(5, 3, head.data(), next.data(), order.data(), position.data(),
                        head_out.data(), next_out.data());
  EXPECT_EQ(head_out, (std::vector<Int>{1, 0, 3}));
  EXPECT_EQ(next_out, (std::vector<Int>{2, 2, 4, 5, 5}));
  // A list that reaches a node twice, or misses one, is refused.
  const std::vector<Int> looped = {2, 1, 5, 4, 5};
  EXPECT_FALSE(shared::cell_order(5, 3, head.data(), looped.data(), order.data(), position.data()));
}

TEST(PointOrder, IsAPermutation) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<Real> unit(-0.5, 1.5);
  // No points at all ends too, with nothing to order.
  for (Index n_eval : {0, 1, 7, 5000}) {
    std::vector<Real> pts(2 * n_eval);
    for (auto& v : pts) v = unit(gen);
    if (n_eval > 0) pts[0] = std::nan("");
    const Real lo[2] = {0.0, 0.0}, hi[2] = {1.0, 1.0};
    std::vector<Int> order(n_eval), scratch(shared::point_order_scratch(n_eval));
    shared::point_order(n_eval, 2, pts.data(), lo, hi, order.data(), scratch.data());
    std::sort(order.begin(), order.end());
    for (Index i = 0; i < n_eval; ++i) ASSERT_EQ(order[i], i);
  }
}

}  // namespace
