// The evaluation index built in two steps (the order from the coordinates
// alone, then the boxes for that order and the radii) equals the index
// built at once: the same order and the same boxes, bit for bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shared/cover_tree.h"

namespace {

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

TEST(CoverTreeSteps, EqualTheTreeBuiltAtOnce) {
  std::mt19937 gen(24);
  std::uniform_int_distribution<int> coarse(0, 40);
  std::uniform_real_distribution<Real> unit(0.0, 1.0);
  for (Index d : {1, 2, 3, 5}) {
    for (Index n : {1, 16, 17, 300, 4097}) {
      // Many equal coordinates, so that the median splits meet ties; some
      // radii unusable.
      std::vector<Real> x(n * d), rsq(n);
      for (Index i = 0; i < n * d; ++i) x[i] = coarse(gen) / 40.0;
      for (Index k = 0; k < n; ++k) rsq[k] = k % 97 == 5 ? -1.0 : 0.01 * unit(gen);
      const Index n_tree = shared::cover_tree_size(n);
      std::vector<Int> order(n), steps_order(n);
      std::vector<Real> boxes(2 * d * n_tree, 0.0), steps_boxes(2 * d * n_tree, 0.0);
      shared::build_cover_tree(n, d, x.data(), n, 1, rsq.data(), order.data(), boxes.data());
      shared::build_cover_tree_order(n, d, x.data(), n, 1, steps_order.data());
      shared::build_cover_tree_boxes(n, d, x.data(), n, 1, rsq.data(), steps_order.data(),
                                     steps_boxes.data());
      EXPECT_EQ(steps_order, order) << d << " " << n;
      EXPECT_EQ(steps_boxes, boxes) << d << " " << n;
    }
  }
}

}  // namespace
