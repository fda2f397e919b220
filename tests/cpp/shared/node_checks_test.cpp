// The node checks against brute force: equal rows (0 and -0 equal, NaN
// never), rows sharing a cell, on sets large enough for many hash groups;
// the column bounds and the cell crowding on small hand-made cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "shared/node_checks.h"

namespace {

using tavik::Index;
using tavik::Real;
namespace shared = tavik::shared;

// Column-major n x d rows from a generator of values.
std::vector<Real> random_rows(Index n, Index d, unsigned seed, int levels) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, levels - 1);
  std::vector<Real> x(static_cast<std::size_t>(n * d));
  for (Real& v : x) v = static_cast<Real>(pick(gen)) / levels;
  return x;
}

bool rows_equal(const std::vector<Real>& x, Index n, Index d, Index a, Index b) {
  for (Index j = 0; j < d; ++j) {
    if (!(x[a + j * n] == x[b + j * n])) return false;
  }
  return true;
}

TEST(NodeChecks, EqualRowsAndSharedCellsMatchBruteForce) {
  struct Case {
    Index n, d;
    int levels;  // values per coordinate: few give many equal rows
  };
  for (const Case c : {Case{3000, 2, 60}, Case{20000, 2, 2000}, Case{9000, 3, 25},
                       Case{12000, 1, 100000}}) {
    const std::vector<Real> x = random_rows(c.n, c.d, 7, c.levels);
    // Rows whose values another row repeats, by sorting-free brute force on
    // a coarse key (the values are multiples of 1 / levels).
    std::vector<int> expected(static_cast<std::size_t>(c.n), 0);
    std::vector<std::vector<Index>> by_first(static_cast<std::size_t>(c.levels));
    for (Index r = 0; r < c.n; ++r) {
      by_first[static_cast<std::size_t>(std::lround(x[r] * c.levels))].push_back(r);
    }
    bool any = false;
    for (const auto& rows : by_first) {
      for (std::size_t a = 0; a < rows.size(); ++a) {
        for (std::size_t b = a + 1; b < rows.size(); ++b) {
          if (rows_equal(x, c.n, c.d, rows[a], rows[b])) {
            expected[rows[a]] = expected[rows[b]] = 1;
            any = true;
          }
        }
      }
    }
    EXPECT_EQ(shared::has_equal_rows(c.n, c.d, x.data()), any) << c.n;
    // Cells of side 1 / levels from 0 hold exactly the equal rows.
    const std::vector<Real> lo(static_cast<std::size_t>(c.d), 0.0);
    const std::vector<Real> step(static_cast<std::size_t>(c.d), 1.0 / c.levels);
    std::vector<int> marked(static_cast<std::size_t>(c.n), -1);
    shared::mark_rows_sharing_cells(c.n, c.d, x.data(), lo.data(), step.data(), 0.5,
                                    marked.data());
    EXPECT_EQ(marked, expected) << c.n;
  }
}

TEST(NodeChecks, SignedZerosAreEqualAndNaNNever) {
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  const std::vector<Real> zeros = {0.0, -0.0, 1.0, 1.0};
  EXPECT_TRUE(shared::has_equal_rows(2, 2, zeros.data()));
  const std::vector<Real> nans = {nan, nan, 1.0, 1.0};
  EXPECT_FALSE(shared::has_equal_rows(2, 2, nans.data()));
  EXPECT_FALSE(shared::has_equal_rows(1, 2, zeros.data()));
  EXPECT_FALSE(shared::has_equal_rows(0, 2, zeros.data()));
}

TEST(NodeChecks, ColumnBoundsAndCrowding) {
  // Of 0 and -0 the first met is kept, as R's range() keeps it.
  const std::vector<Real> x = {-0.0, 0.0, 2.0, 0.5, 3.0, 0.0, 0.0, 3.0};
  Real lower[2], upper[2];
  ASSERT_TRUE(shared::column_bounds(4, 2, x.data(), lower, upper));
  EXPECT_TRUE(std::signbit(lower[0]));
  EXPECT_EQ(upper[0], 2.0);
  EXPECT_EQ(lower[1], 0.0);
  EXPECT_EQ(upper[1], 3.0);
  const std::vector<Real> with_nan = {1.0, std::numeric_limits<Real>::quiet_NaN()};
  EXPECT_FALSE(shared::column_bounds(2, 1, with_nan.data(), lower, upper));
  // Four rows on a 2 x 2 grid over [0, 2] x [0, 3] (rows on the upper
  // edges in the last cells): the first and the last share a cell, so the
  // mean crowding is (2 + 1 + 1 + 2) / 4.
  const Real lo[2] = {0.0, 0.0};
  const Real size[2] = {1.0, 1.5};
  EXPECT_EQ(shared::cell_crowding(4, 2, x.data(), lo, size, 2, 100), 1.5);
  EXPECT_EQ(shared::cell_crowding(4, 2, x.data(), lo, size, 20, 100), -1.0);
}

}  // namespace
