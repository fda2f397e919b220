// What the guards read from the evaluation index: the node nearest to
// covering a point (smallest d^2 / R^2, ties to the lowest rank) against
// brute force, for uniform and clustered balls in 1 to 4 dimensions, with
// nodes of unusable radii and tied ratios; and the data range of a list of
// candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "shared/cover_tree.h"
#include "shared/guard.h"

namespace {

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

// Nodes in index order (position = node), coordinates d x n.
struct Nodes {
  Index d, n;
  std::vector<Real> x, rsq;
  Real r_max;
  Index dim() const { return d; }
  Real radius_sq(Index k) const { return rsq[k]; }
  Real radius_max() const { return r_max; }
  Real dist_sq(Index k, const Real* p) const {
    Real s = 0.0;
    for (Index j = 0; j < d; ++j) s += (p[j] - x[j + k * d]) * (p[j] - x[j + k * d]);
    return s;
  }
};

Nodes make_nodes(Index d, Index n, bool clustered, std::mt19937& gen) {
  std::uniform_real_distribution<Real> unit(0.0, 1.0);
  std::normal_distribution<Real> spread(0.0, 1e-3);
  Nodes b{d, n, std::vector<Real>(d * n), std::vector<Real>(n), 0.0};
  for (Index k = 0; k < n; ++k) {
    const bool in_cluster = clustered && k % 10 != 0;
    for (Index j = 0; j < d; ++j) b.x[j + k * d] = in_cluster ? 0.5 + spread(gen) : unit(gen);
    const Real r = in_cluster ? 2e-3 * unit(gen) : 0.1 * unit(gen);
    b.rsq[k] = r * r;
  }
  // Unusable radii are left out of the index and never chosen.
  b.rsq[3] = std::numeric_limits<Real>::quiet_NaN();
  b.rsq[7] = 0.0;
  // Two nodes at one place with one radius: tied ratios everywhere.
  for (Index j = 0; j < d; ++j) b.x[j + 9 * d] = b.x[j + 8 * d];
  b.rsq[9] = b.rsq[8];
  Real largest = 0.0;
  for (Index k = 0; k < n; ++k) {
    if (b.rsq[k] > largest) largest = b.rsq[k];
  }
  b.r_max = std::sqrt(largest);
  return b;
}

TEST(Guard, NearestToCoveringMatchesBruteForce) {
  for (Index d = 1; d <= 4; ++d) {
    for (bool clustered : {false, true}) {
      std::mt19937 gen(static_cast<unsigned>(31 + d + (clustered ? 10 : 0)));
      const Index n = 700;
      const Nodes b = make_nodes(d, n, clustered, gen);
      std::vector<Int> order(n);
      std::vector<Real> boxes(2 * d * shared::cover_tree_size(n), 0.0);
      shared::build_cover_tree(n, d, b.x.data(), 1, d, b.rsq.data(), order.data(), boxes.data());
      // The index's own order of positions is not needed here: the nodes
      // stay where they are and the rank is a shuffled permutation.
      std::vector<Int> rank(n);
      for (Index k = 0; k < n; ++k) rank[k] = static_cast<Int>(k);
      std::shuffle(rank.begin(), rank.end(), gen);
      // The tree's boxes refer to positions; with the nodes at positions
      // in index order the box of a leaf holds the balls listed there.
      Nodes at_pos = b;
      for (Index pos = 0; pos < n; ++pos) {
        const Index k = order[pos];
        for (Index j = 0; j < d; ++j) at_pos.x[j + pos * d] = b.x[j + k * d];
        at_pos.rsq[pos] = b.rsq[k];
      }
      const shared::CoverTree tree{n, d, boxes.data()};
      std::uniform_real_distribution<Real> wide(-1.0, 2.0);
      for (int q = 0; q < 400; ++q) {
        std::vector<Real> p(d);
        for (Index j = 0; j < d; ++j) {
          p[j] = q == 0 ? at_pos.x[j + 8 * d] + 0.05 : (q % 4 == 0 ? 20.0 * wide(gen) : wide(gen));
        }
        Index best = -1;
        Real best_ratio = std::numeric_limits<Real>::infinity();
        for (Index k = 0; k < n; ++k) {
          if (!(at_pos.rsq[k] > 0.0)) continue;
          const Real ratio = at_pos.dist_sq(k, p.data()) / at_pos.rsq[k];
          if (ratio < best_ratio || (ratio == best_ratio && rank[k] < rank[best])) {
            best_ratio = ratio;
            best = k;
          }
        }
        EXPECT_EQ(shared::nearest_relative(at_pos, tree, rank.data(), p.data()), best)
            << "d " << d << (clustered ? " clustered" : " uniform") << " point " << q;
      }
    }
  }
}

TEST(Guard, NoUsableRadiusGivesNoNode) {
  Nodes b{2, 3, {0.0, 0.0, 1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, 0.0};
  std::vector<Int> order(3), rank{0, 1, 2};
  std::vector<Real> boxes(4 * shared::cover_tree_size(3), 0.0);
  shared::build_cover_tree(3, 2, b.x.data(), 1, 2, b.rsq.data(), order.data(), boxes.data());
  const shared::CoverTree tree{3, 2, boxes.data()};
  const Real p[2] = {0.5, 0.5};
  EXPECT_EQ(shared::nearest_relative(b, tree, rank.data(), p), -1);
}

TEST(Guard, CandidateRangeIsTheSmallestAndLargestValue) {
  const std::vector<Real> f{5.0, -2.0, 7.5, 0.0};
  const std::vector<Int> some{2, 0, 3};
  Real lo = 0.0, hi = 0.0;
  shared::candidate_range(f.data(), some.data(), 3, &lo, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 7.5);
  shared::candidate_range(f.data(), some.data(), 1, &lo, &hi);
  EXPECT_EQ(lo, 7.5);
  EXPECT_EQ(hi, 7.5);
  shared::candidate_range(f.data(), some.data(), 0, &lo, &hi);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
}

}  // namespace
