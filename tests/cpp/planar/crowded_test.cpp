// Search sequences and fits from nodes of crowded cells through the finer
// grid over the cell and its neighbours, against the plain cell-by-cell
// search: same nodes, distances, marks and fitted bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "planar/crowded.h"
#include "planar/fields.h"
#include "planar/fit.h"
#include "planar/grid.h"
#include "shared/fields.h"
#include "test_size.h"

namespace {

using namespace tavik;
using namespace tavik::planar;

// The node coordinates with the number of cells per axis their grid is to have. Nodes are numbered
// from 1 in the planar routines, so node k is x[k - 1], y[k - 1].
struct NodeSet {
  std::string name;
  std::vector<double> x, y;
  int n_cell;
};

// The corners (0, 0) and (1, 1) fix the grid; `inner` nodes fill a square
// of side `side` at (cx, cy), randomly or on a lattice; a few spread out.
NodeSet crowded_set(const std::string& name, int inner, double cx, double cy, double side,
                    bool lattice, int n_cell, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // The two corners become nodes 1 and 2. All later nodes must stay between them, or the grid
  // lines assumed in node_sets() would move.
  NodeSet s{name, {0.0, 1.0}, {0.0, 1.0}, n_cell};
  // The root is truncated, so a lattice fills its square exactly only when inner is a perfect
  // square, as 1600 = 40 * 40 is.
  const int per_side = static_cast<int>(std::sqrt(static_cast<double>(inner)));
  for (int k = 0; k < inner; ++k) {
    if (lattice) {
      s.x.push_back(cx + side * ((k % per_side) + 0.5) / per_side);
      s.y.push_back(cy + side * ((k / per_side) + 0.5) / per_side);
    } else {
      s.x.push_back(cx + side * u(gen));
      s.y.push_back(cy + side * u(gen));
    }
  }
  for (int k = 0; k < 40; ++k) {
    s.x.push_back(u(gen));
    s.y.push_back(u(gen));
  }
  return s;
}

// A power of two, so that lattice coordinates and their differences are exact in double.
constexpr double kStep = 1.0 / 4096;

std::vector<NodeSet> node_sets() {
  // The scale enlarges only the random sets. The lattice keeps 1600 nodes because its side of 40 *
  // kStep matches 40 nodes per row; another count would change the spacing and lose the exact
  // ties.
  const int scale = tavik_test::kHeavyScale;
  return {crowded_set("tight", 400 * scale, 0.3, 0.3, 1e-4, false, 6, 1),
          // Across the corner of four cells (n_cell 4: lines at 0.5), with
          // dyadic spacing so that tied distances are exactly equal.
          crowded_set("corner lattice", 1600, 0.5 - 20 * kStep, 0.5 - 20 * kStep, 40 * kStep, true,
                      4, 2),
          crowded_set("straddling", 500 * scale, 0.5 - 1e-3, 0.2, 2e-3, false, 4, 3)};
}

// Compares representations, so 0.0 and -0.0 differ, which == would let pass.
bool same_bits(Real a, Real b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Cell lists in the form the searches read: head holds the first node of each cell, or 0, and next
// links to the following one. The last node links to itself, and a negative link marks a node as
// already taken.
struct Grid {
  std::vector<Int> head, next;
  GridFrame frame;
};

Grid grid_of(const NodeSet& s) {
  const Int n = static_cast<Int>(s.x.size());
  Grid g{std::vector<Int>(static_cast<std::size_t>(s.n_cell) * s.n_cell), std::vector<Int>(n), {}};
  // EXPECT is used because the fatal ASSERT form cannot appear in a function that returns a value.
  EXPECT_EQ(build_grid(n, s.x.data(), s.y.data(), s.n_cell, g.head.data(), g.next.data(), g.frame),
            kStoreOk);
  return g;
}

// The cell of node k, refined when it is crowded (null otherwise).
bool refine(const NodeSet& s, const Grid& g, Int k, CrowdedCell& out) {
  // The cell indices i and j start at 1, with the first axis running fastest in head: cell (2, 3)
  // of a grid of 4 is head[1 + 2 * 4] = head[9].
  const Index i = cell_of((s.x[k - 1] - g.frame.x_min) / g.frame.cell_dx, s.n_cell);
  const Index j = cell_of((s.y[k - 1] - g.frame.y_min) / g.frame.cell_dy, s.n_cell);
  Index count = 0;
  for (Int m = g.head[(i - 1) + (j - 1) * s.n_cell]; m >= 1; m = g.next[m - 1]) {
    ++count;
    // The tail links to itself, so without this break the walk would never end.
    if (g.next[m - 1] == m) break;
  }
  // The finer grid is built only for a list longer than kCrowdedList. For a shorter one the
  // function returns false and out is left as it was.
  return count > kCrowdedList &&
         build_crowded_cell(i, j, s.n_cell, g.head.data(), static_cast<Int>(s.x.size()),
                            s.x.data(), s.y.data(), g.next.data(), out);
}

TEST(PlanarCrowded, SequencesAreThoseOfRepeatedSearches) {
  for (const NodeSet& s : node_sets()) {
    const Grid g = grid_of(s);
    const Int n = static_cast<Int>(s.x.size());
    Index refined = 0;
    // Starts past the two corner nodes and samples every seventh node to limit the run time.
    for (Int k = 3; k <= n; k += 7) {
      CrowdedCell cell;
      if (!refine(s, g, k, cell)) continue;
      ++refined;
      // Each search marks the nodes it returns, so the two sequences need their own links. The
      // centre is marked in both, or it would come back as its own nearest node.
      std::vector<Int> a = g.next, b = g.next;
      a[k - 1] = -a[k - 1];
      b[k - 1] = -b[k - 1];
      CrowdedNeighbours crowd(&cell, s.x[k - 1], s.y[k - 1], s.x.data(), s.y.data(), a.data(),
                              s.n_cell, g.frame, 27);
      for (int c = 0; c < 45; ++c) {
        Nearest got;
        // When the finer grid cannot supply the next node, the plain search carries on with the
        // same links a. This works only if next() has marked what it returned, so the handover is
        // tested too.
        if (!crowd.next(got)) {
          got = nearest_unmarked(s.x[k - 1], s.y[k - 1], s.x.data(), s.y.data(), s.n_cell,
                                 g.head.data(), a.data(), g.frame);
        }
        const Nearest want = nearest_unmarked(s.x[k - 1], s.y[k - 1], s.x.data(), s.y.data(),
                                              s.n_cell, g.head.data(), b.data(), g.frame);
        ASSERT_EQ(got.node, want.node) << s.name << " node " << k << " call " << c;
        ASSERT_TRUE(same_bits(got.dist_sq, want.dist_sq)) << s.name;
      }
      // Equal links mean that both ways marked exactly the same nodes.
      ASSERT_EQ(a, b) << s.name << " node " << k;
    }
    // Without this the test could pass by skipping every node as not crowded.
    EXPECT_GT(refined, 20) << s.name;
  }
}

TEST(PlanarCrowded, FitsMatchTheCellByCellSearch) {
  for (const NodeSet& s : node_sets()) {
    Grid g = grid_of(s);
    const Int n = static_cast<Int>(s.x.size());
    std::vector<double> f(n);
    for (Int k = 0; k < n; ++k) f[k] = std::sin(40.0 * s.x[k]) + s.y[k] * s.y[k];
    for (const Int counts : {5, 13, 30}) {
      // The weight counts are 15, 19 and 40 for fit counts of 5, 13 and 30, so the searches run to
      // different depths.
      const Int n_weight = counts == 13 ? 19 : counts + 10;
      for (Int k = 1; k <= n; k += 5) {
        CrowdedCell cell;
        if (!refine(s, g, k, cell)) continue;
        const NodeFit a = fit_node(k, s.x.data(), s.y.data(), f.data(), 40, counts, n_weight,
                                   s.n_cell, g.head.data(), g.next.data(), g.frame,
                                   SearchPath::kGathered, &cell);
        // The reference fit takes the same arguments but no finer grid. Exact bits can be demanded
        // because the same nodes in the same order lead to the same arithmetic.
        const NodeFit b = fit_node(k, s.x.data(), s.y.data(), f.data(), 40, counts, n_weight,
                                   s.n_cell, g.head.data(), g.next.data(), g.frame,
                                   SearchPath::kCellByCell);
        ASSERT_EQ(a.status, kFitOk) << s.name << " node " << k;
        ASSERT_EQ(b.status, kFitOk);
        ASSERT_TRUE(same_bits(a.radius_sq, b.radius_sq)) << s.name << " node " << k;
        ASSERT_EQ(a.candidate_count, b.candidate_count);
        for (int e = 0; e < kCoefPerNode; ++e) ASSERT_TRUE(same_bits(a.coef[e], b.coef[e]));
      }
    }
  }
}

// Many fields fitted node after node with the finer grids of CrowdedCells
// (rebuilt as the nodes move from cell to cell) give the bits of each
// field's fit by the cell-by-cell search.
TEST(PlanarCrowded, ManyFieldsMatchTheCellByCellSearch) {
  constexpr Index kFields = 3;
  for (const NodeSet& s : node_sets()) {
    const Grid g = grid_of(s);
    const Int n = static_cast<Int>(s.x.size());
    std::vector<double> values(kFields * n);
    std::vector<std::vector<double>> by_field(kFields, std::vector<double>(n));
    for (Int k = 0; k < n; ++k) {
      for (Index f = 0; f < kFields; ++f) {
        by_field[f][k] = std::sin((10.0 + 15.0 * f) * s.x[k]) + (1.0 + f) * s.y[k] * s.y[k];
        // The fields of a node lie next to each other: field 1 of the node at k = 2 is values[1 +
        // 3 * 2] = values[7]. by_field keeps the same numbers as one array per field for the
        // reference fits.
        values[f + kFields * k] = by_field[f][k];
      }
    }
    // The fits work on this copy of the links, while g.next stays as the reference that shows
    // whether marks were removed.
    std::vector<Int> next = g.next;
    CrowdedCells cells(s.x.data(), s.y.data(), n, s.n_cell, g.frame);
    std::vector<Real> work(16 * shared::FieldRows::padded(kFields)), coef(kCoefPerNode * kFields);
    Int refined = 0;
    for (Int k = 1; k <= n; ++k) {
      // The pointer is null where the cell is not refined, and is passed on as it is, so both
      // kinds of node are fitted in one run.
      const CrowdedCell* cell = cells.for_node(k, g.head.data(), g.next.data());
      refined += cell != nullptr;
      Real rsq = 0.0;
      ASSERT_EQ(fit_node_fields(k, s.x.data(), s.y.data(), values.data(), kFields, 40, 13, 19,
                                s.n_cell, g.head.data(), next.data(), g.frame, &rsq, coef.data(),
                                work.data(), nullptr, cell),
                kFitOk)
          << s.name << " node " << k;
      ASSERT_EQ(next, g.next) << s.name << " node " << k;  // no marks left
      for (Index f = 0; f < kFields; ++f) {
        const NodeFit one = fit_node(k, s.x.data(), s.y.data(), by_field[f].data(), 40, 13, 19,
                                     s.n_cell, g.head.data(), next.data(), g.frame,
                                     SearchPath::kCellByCell);
        ASSERT_EQ(one.status, kFitOk);
        // One radius is returned for all fields, since it depends on the nodes and not on their
        // values. It must therefore equal the radius of each single fit.
        ASSERT_TRUE(same_bits(rsq, one.radius_sq)) << s.name << " node " << k;
        for (Index e = 0; e < kCoefPerNode; ++e) {
          ASSERT_TRUE(same_bits(coef[f + kFields * e], one.coef[e]))
              << s.name << " node " << k << " field " << f << " coef " << e;
        }
      }
    }
    EXPECT_GT(refined, 20) << s.name;
  }
}

}  // namespace
