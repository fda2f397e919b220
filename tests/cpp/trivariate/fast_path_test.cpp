// The gathered neighbour collection and the ball-shaped evaluation walk
// against the plain cell-by-cell search and the full cube of cells: same
// bits in every output, on random, clustered and lattice node sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "trivariate/evaluation.h"
#include "trivariate/fit.h"
#include "trivariate/grid.h"
#include "trivariate/neighbours.h"
#include "trivariate/node_fit.h"
#include "test_size.h"

namespace {

using namespace tavik;
using namespace tavik::trivariate;
using tavik::Int;
using tavik::Real;

struct NodeSet {
  std::string name;
  std::vector<double> x, y, z, f;
  int n_cell;
};

double smooth(double x, double y, double z) { return std::cos(2 * x + y) * std::exp(-z * z) + x * z; }

NodeSet uniform(int n, int n_cell, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  NodeSet s{"uniform " + std::to_string(n) + "/" + std::to_string(n_cell), {}, {}, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    s.x.push_back(u(gen));
    s.y.push_back(u(gen));
    s.z.push_back(u(gen));
  }
  return s;
}

// Most nodes in two tight clusters, every 20th spread out.
NodeSet clustered(int n, int n_cell, double sd, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, sd);
  NodeSet s{"clustered " + std::to_string(n) + "/" + std::to_string(n_cell), {}, {}, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    const bool spread = k % 20 == 0;
    const double c = (k % 2) ? 0.3 : 0.7;
    s.x.push_back(spread ? u(gen) : c + g(gen));
    s.y.push_back(spread ? u(gen) : 1.0 - c + g(gen));
    s.z.push_back(spread ? u(gen) : 0.5 + g(gen));
  }
  return s;
}

// 99 % of the nodes in a cube of side `width`, the rest uniform: one cell
// holds nearly every node, so the gathered search keeps only the nearest.
NodeSet tight_box(int n, int n_cell, double width, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  NodeSet s{"tight box " + std::to_string(n) + "/" + std::to_string(n_cell), {}, {}, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    const bool spread = k % 100 == 0;
    s.x.push_back(spread ? u(gen) : 0.4 + width * u(gen));
    s.y.push_back(spread ? u(gen) : 0.7 + width * u(gen));
    s.z.push_back(spread ? u(gen) : 0.2 + width * u(gen));
  }
  return s;
}

// Cubic lattice with spacing h in shuffled order: exact ties, and nodes on
// cell boundaries when n_cell divides the lattice.
NodeSet lattice(int side, double h, int n_cell, unsigned seed) {
  NodeSet s{"lattice " + std::to_string(side) + "^3/" + std::to_string(n_cell) + " h=" + std::to_string(h),
            {}, {}, {}, {}, n_cell};
  std::vector<int> idx(side * side * side);
  for (int k = 0; k < static_cast<int>(idx.size()); ++k) idx[k] = k;
  std::shuffle(idx.begin(), idx.end(), std::mt19937(seed));
  for (int k : idx) {
    s.x.push_back((k % side) * h);
    s.y.push_back((k / side % side) * h);
    s.z.push_back((k / side / side) * h);
  }
  return s;
}

// x spread over a few subnormal steps only: half a cell rounds to zero.
NodeSet tiny_extent(int n, unsigned seed) {
  NodeSet s = uniform(n, 2, seed);
  s.name = "tiny x extent " + std::to_string(n);
  for (int k = 0; k < n; ++k) s.x[k] = (k % 3) * 4.9406564584124654e-324;
  return s;
}

std::vector<NodeSet> node_sets() {
  std::vector<NodeSet> sets;
  sets.push_back(tiny_extent(60, 15));
  for (unsigned seed = 1; seed <= 4; ++seed) {
    sets.push_back(uniform(100 + 150 * seed, 2 + seed, seed));
    sets.push_back(clustered(400 + 100 * seed, 2 + seed, 0.004 * seed, 100 + seed));
  }
  sets.push_back(clustered(4500, 2, 0.02, 9));  // more nodes near a point than are held
  sets.push_back(tight_box(700 * tavik_test::kHeavyScale, 8, 1e-4, 14));
  sets.push_back(lattice(6, 1.0, 2, 10));
  sets.push_back(lattice(8, 0.1, 4, 11));
  sets.push_back(lattice(9, 1.0 / 3.0, 3, 12));
  sets.push_back(lattice(7, 1.0, 6, 13));
  for (NodeSet& s : sets) {
    for (std::size_t k = 0; k < s.x.size(); ++k) s.f.push_back(smooth(s.x[k], s.y[k], s.z[k]));
  }
  return sets;
}

struct Outputs {
  Int status = -1;
  std::vector<Int> cell_head, node_next;
  std::vector<Real> grid_min, cell_size, radius_sq, coef;
  Real radius_max = -5.0;
};

Outputs run_fit(const NodeSet& s, Int n_fit, Int n_weight, SearchPath path) {
  const Int n = static_cast<Int>(s.x.size());
  Outputs o;
  o.cell_head.assign(static_cast<std::size_t>(s.n_cell) * s.n_cell * s.n_cell, -5);
  o.node_next.assign(n, -5);
  o.grid_min.assign(3, -5.0);
  o.cell_size.assign(3, -5.0);
  o.radius_sq.assign(n, -5.0);
  o.coef.assign(9 * static_cast<std::size_t>(n), -5.0);
  const FitOutputs out{o.cell_head.data(), o.node_next.data(), o.grid_min.data(),
                       o.cell_size.data(), &o.radius_max,      o.radius_sq.data(),
                       o.coef.data()};
  o.status = fit_nodal_functions(n, s.x.data(), s.y.data(), s.z.data(), s.f.data(), n_fit,
                                 n_weight, s.n_cell, out, path);
  return o;
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

bool same_bits(Real a, Real b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const Outputs& a, const Outputs& b, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_TRUE(same_bits(a.cell_head, b.cell_head)) << what;
  EXPECT_TRUE(same_bits(a.node_next, b.node_next)) << what;
  EXPECT_TRUE(same_bits(a.grid_min, b.grid_min) && same_bits(a.cell_size, b.cell_size)) << what;
  EXPECT_TRUE(same_bits(a.radius_sq, b.radius_sq)) << what;
  EXPECT_TRUE(same_bits(a.coef, b.coef)) << what;
  EXPECT_TRUE(same_bits(a.radius_max, b.radius_max)) << what;
}

TEST(TrivariateFastPath, FitMatchesCellByCellSearch) {
  const Int counts[][2] = {{9, 9}, {17, 32}, {9, 40}, {40, 10}};
  for (const NodeSet& s : node_sets()) {
    for (const auto& c : counts) {
      // The plain search is slow on the larger sets (under the sanitizers, on all):
      // only the default counts.
      if (s.x.size() > tavik_test::heavy_test_size<std::size_t>(1000, 0) && c[0] != 17) continue;
      const std::string what = s.name + " n_fit=" + std::to_string(c[0]) + " n_weight=" + std::to_string(c[1]);
      expect_same(run_fit(s, c[0], c[1], SearchPath::kGathered),
                  run_fit(s, c[0], c[1], SearchPath::kCellByCell), what);
    }
  }
}

// The plain fit's policy with its equations folded one at a time.
struct OneByOne : SingleField {
  static constexpr bool kBatch = false;
};

// Every node of a fit through fold_node() with the policy `Rhs`.
template <class Rhs>
Outputs fit_node_by_node(const NodeSet& s, Int n_fit, Int n_weight) {
  Outputs o = run_fit(s, n_fit, n_weight, SearchPath::kGathered);  // sizes and the grid
  std::fill(o.coef.begin(), o.coef.end(), -5.0);
  std::fill(o.radius_sq.begin(), o.radius_sq.end(), -5.0);
  const Int n = static_cast<Int>(s.x.size());
  Real corner[3], extent[3];
  if (store_grid(n, s.x.data(), s.y.data(), s.z.data(), s.n_cell, o.cell_head.data(),
                 o.node_next.data(), corner, extent) != kStoreOk) {
    return o;
  }
  const Index limit = std::min<Index>(n - 1, max_candidates);
  for (Int k = 1; k <= n; ++k) {
    const Rhs sides{{s.f.data()}};
    Equations<Rhs> eqs(sides);
    const FoldedNode r = fold_node(k, s.x.data(), s.y.data(), s.z.data(), sides, eqs, limit,
                                   n_fit, n_weight, s.n_cell, o.cell_head.data(),
                                   o.node_next.data(), corner, extent, SearchPath::kGathered);
    o.status = r.status;
    o.radius_sq[k - 1] = r.radius_sq;
    if (r.status != kFitOk) break;
    Real u[n_unknowns];
    eqs.solve(u);
    std::copy(u, u + n_unknowns, o.coef.begin() + 9 * (k - 1));
  }
  return o;
}

// The equations of a node folded together as a wavefront give the bits of
// folding them one by one, also on ties and at the candidate limit.
TEST(TrivariateFastPath, BatchFoldMatchesOneByOne) {
  const Int counts[][2] = {{17, 32}, {40, 10}};
  for (const NodeSet& s : node_sets()) {
    if (s.x.size() > tavik_test::heavy_test_size<std::size_t>(1000, 400)) continue;
    for (const auto& c : counts) {
      const std::string what = s.name + " n_fit=" + std::to_string(c[0]);
      expect_same(fit_node_by_node<SingleField>(s, c[0], c[1]),
                  fit_node_by_node<OneByOne>(s, c[0], c[1]), what);
    }
  }
}

// A failed fit stops at the same node with the same marks left set.
TEST(TrivariateFastPath, DuplicateNodesLeaveTheSameArrays) {
  NodeSet s = uniform(300, 4, 21);
  s.x[200] = s.x[11];
  s.y[200] = s.y[11];
  s.z[200] = s.z[11];
  for (std::size_t k = 0; k < s.x.size(); ++k) s.f.push_back(smooth(s.x[k], s.y[k], s.z[k]));
  const Outputs plain = run_fit(s, 17, 32, SearchPath::kCellByCell);
  EXPECT_EQ(plain.status, kFitDuplicate);
  expect_same(run_fit(s, 17, 32, SearchPath::kGathered), plain, s.name);
}

// Whole search sequences from arbitrary points, inside and outside the grid
// and on nodes, with some nodes marked beforehand.
TEST(TrivariateFastPath, StreamReturnsWhatRepeatedSearchesReturn) {
  std::mt19937 gen(31);
  std::uniform_real_distribution<double> u(-0.3, 1.3);
  for (const NodeSet& s : node_sets()) {
    const Int n = static_cast<Int>(s.x.size());
    std::vector<Int> head(static_cast<std::size_t>(s.n_cell) * s.n_cell * s.n_cell);
    std::vector<Int> links0(n);
    Real lo[3], size[3];
    ASSERT_EQ(store_grid(n, s.x.data(), s.y.data(), s.z.data(), s.n_cell, head.data(),
                         links0.data(), lo, size),
              kStoreOk);
    for (int trial = 0; trial < 9; ++trial) {
      Real q[3];
      for (int a = 0; a < 3; ++a) {
        const std::vector<double>& c = (a == 0) ? s.x : (a == 1) ? s.y : s.z;
        q[a] = (trial % 3 == 0) ? c[trial * 7 % n] : lo[a] + u(gen) * size[a] * s.n_cell;
      }
      std::vector<Int> links = links0;
      for (Int m = 1 + trial; m <= n; m += 4 + trial) links[m - 1] = -links[m - 1];
      std::vector<Int> links_b = links;
      NeighbourStream stream(q[0], q[1], q[2], s.x.data(), s.y.data(), s.z.data(), s.n_cell,
                             head.data(), links.data(), lo, size);
      const int calls = trial == 8 ? n + 1 : 50;  // the last runs the set dry
      for (int c = 0; c < calls; ++c) {
        const Nearest a = stream.next();
        const Nearest b = nearest_unmarked(q[0], q[1], q[2], s.x.data(), s.y.data(), s.z.data(),
                                           s.n_cell, head.data(), links_b.data(), lo, size);
        ASSERT_EQ(a.node, b.node) << s.name << " trial " << trial << " call " << c;
        ASSERT_TRUE(same_bits(a.dist_sq, b.dist_sq)) << s.name;
      }
      EXPECT_TRUE(same_bits(links, links_b)) << s.name;
    }
  }
}

TEST(TrivariateFastPath, EvaluationMatchesCubeWalk) {
  std::mt19937 gen(41);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (const NodeSet& s : node_sets()) {
    const Outputs o = run_fit(s, 17, 32, SearchPath::kGathered);
    if (o.status != kFitOk) continue;
    const Int n = static_cast<Int>(s.x.size());
    const Interpolant p{n, s.x.data(), s.y.data(), s.z.data(), s.f.data(), s.n_cell,
                        o.cell_head.data(), o.node_next.data(), o.grid_min.data(),
                        o.cell_size.data(), o.radius_max, o.radius_sq.data(), o.coef.data()};
    for (int t = 0; t < 300; ++t) {
      Real q[3];
      for (int a = 0; a < 3; ++a) {
        const std::vector<double>& c = (a == 0) ? s.x : (a == 1) ? s.y : s.z;
        const Int i = t * 13 % n, j = (t * 31 + 5) % n;
        q[a] = (t % 8 == 0)   ? c[i]
               : (t % 4 == 0) ? 0.5 * (c[i] + c[j])
                              : o.grid_min[a] + u(gen) * o.cell_size[a] * s.n_cell;
      }
      const Real va = interpolate(p, q[0], q[1], q[2], EvalPath::kBall);
      const Real vb = interpolate(p, q[0], q[1], q[2], EvalPath::kBox);
      ASSERT_TRUE(same_bits(va, vb)) << s.name << " point " << t;
      ValueGradient ga{}, gb{};
      ASSERT_EQ(interpolate_gradient(p, q[0], q[1], q[2], ga, EvalPath::kBall),
                interpolate_gradient(p, q[0], q[1], q[2], gb, EvalPath::kBox));
      ASSERT_TRUE(std::memcmp(&ga, &gb, sizeof ga) == 0) << s.name << " point " << t;
    }
  }
}

}  // namespace
