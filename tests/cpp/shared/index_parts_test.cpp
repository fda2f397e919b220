// The evaluation index built in parts (the first levels split here, each
// range below built alone from its own nodes numbered in the whole tree's
// order, the top boxes as unions of their children) equals the index
// built at once: the same order and the same boxes, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "shared/cover_tree.h"

namespace {

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

struct Built {
  std::vector<Int> order;
  std::vector<Real> boxes;
};

// Coordinates n x d (one column per axis), with many equal values so that
// the median splits meet ties.
Built build_in_parts(Index n, Index d, const std::vector<Real>& x, const std::vector<Real>& rsq,
                     Index levels) {
  const Index n_tree = shared::cover_tree_size(n);
  Built out{std::vector<Int>(n), std::vector<Real>(2 * d * n_tree, 0.0)};
  shared::split_cover_tree_top(n, d, x.data(), n, 1, levels, out.order.data());
  std::vector<Index> begin{0}, end{n};
  for (Index l = 0; l < levels; ++l) {
    std::vector<Index> b2, e2;
    for (std::size_t r = 0; r < begin.size(); ++r) {
      const Index mid = begin[r] + (end[r] - begin[r]) / 2;
      b2.insert(b2.end(), {begin[r], mid});
      e2.insert(e2.end(), {mid, end[r]});
    }
    begin = b2;
    end = e2;
  }
  for (std::size_t s = 0; s < begin.size(); ++s) {
    // The range's nodes, numbered locally in ascending whole-tree number.
    std::vector<Int> ids(out.order.begin() + begin[s], out.order.begin() + end[s]);
    std::vector<Int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    const Index m = static_cast<Index>(ids.size());
    std::vector<Real> lx(m * d), lr(m);
    for (Index k = 0; k < m; ++k) {
      for (Index j = 0; j < d; ++j) lx[k + j * m] = x[sorted[k] + j * n];
      lr[k] = rsq[sorted[k]];
    }
    std::vector<Int> local(m);
    for (Index k = 0; k < m; ++k) {
      local[k] = static_cast<Int>(std::lower_bound(sorted.begin(), sorted.end(), ids[k]) -
                                  sorted.begin());
    }
    std::vector<Real> lb(2 * d * shared::cover_tree_size(m), 0.0);
    shared::build_cover_subtree(m, d, lx.data(), m, 1, lr.data(), local.data(), lb.data());
    for (Index k = 0; k < m; ++k) out.order[begin[s] + k] = sorted[local[k]];
    const Index t0 = (Index{1} << levels) - 1 + static_cast<Index>(s);
    for (Index u = 0; u < shared::cover_tree_size(m); ++u) {
      Index depth = 0;
      while ((Index{2} << depth) <= u + 1) ++depth;
      const Index t = (t0 << depth) + u;
      if (t >= n_tree) continue;
      for (Index e = 0; e < 2 * d; ++e) out.boxes[t * 2 * d + e] = lb[u * 2 * d + e];
    }
  }
  for (Index level = levels - 1; level >= 0; --level) {
    for (Index t = (Index{1} << level) - 1; t < (Index{2} << level) - 1; ++t) {
      for (Index e = 0; e < 2 * d; ++e) {
        const Real a = out.boxes[(2 * t + 1) * 2 * d + e], b = out.boxes[(2 * t + 2) * 2 * d + e];
        out.boxes[t * 2 * d + e] = e < d ? std::min(a, b) : std::max(a, b);
      }
    }
  }
  return out;
}

TEST(CoverTreeParts, EqualTheTreeBuiltAtOnce) {
  std::mt19937 gen(24);
  std::uniform_int_distribution<int> coarse(0, 40);
  std::uniform_real_distribution<Real> unit(0.0, 1.0);
  for (Index d : {2, 3}) {
    for (Index n : {300, 1000, 4097}) {
      std::vector<Real> x(n * d), rsq(n);
      for (Index i = 0; i < n * d; ++i) x[i] = coarse(gen) / 40.0;
      for (Index k = 0; k < n; ++k) rsq[k] = 0.01 * unit(gen);
      const Index n_tree = shared::cover_tree_size(n);
      Built whole{std::vector<Int>(n), std::vector<Real>(2 * d * n_tree, 0.0)};
      shared::build_cover_tree(n, d, x.data(), n, 1, rsq.data(), whole.order.data(),
                               whole.boxes.data());
      for (Index levels : {1, 2, 3}) {
        const Built parts = build_in_parts(n, d, x, rsq, levels);
        EXPECT_EQ(parts.order, whole.order) << d << " " << n << " " << levels;
        EXPECT_EQ(parts.boxes, whole.boxes) << d << " " << n << " " << levels;
      }
    }
  }
}

}  // namespace
