// The gathered neighbour collection and the disc-shaped evaluation walk
// against the plain cell-by-cell search and the full square of cells: same
// bits in every output, on random, clustered and lattice node sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "planar/evaluation.h"
#include "planar/fit.h"
#include "planar/grid.h"
#include "planar/neighbours.h"
#include "planar/node_fit.h"
#include "test_size.h"

namespace {

using namespace tavik;
using namespace tavik::planar;
using tavik::Int;
using tavik::Real;

struct NodeSet {
  std::string name;
  std::vector<double> x, y, f;
  int n_cell;
};

double franke_like(double x, double y) { return std::exp(-(x - 0.3) * (x - 0.3)) * std::cos(3 * y) + x * y; }

NodeSet uniform(int n, int n_cell, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  NodeSet s{"uniform " + std::to_string(n) + "/" + std::to_string(n_cell), {}, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    s.x.push_back(u(gen));
    s.y.push_back(u(gen));
  }
  return s;
}

// Most nodes in two tight clusters, a few spread out; `spread_share` of them.
NodeSet clustered(int n, int n_cell, double sd, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, sd);
  NodeSet s{"clustered " + std::to_string(n) + "/" + std::to_string(n_cell), {}, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    if (k % 20 == 0) {
      s.x.push_back(u(gen));
      s.y.push_back(u(gen));
    } else {
      const double cx = (k % 2) ? 0.3 : 0.7, cy = (k % 2) ? 0.6 : 0.25;
      s.x.push_back(cx + g(gen));
      s.y.push_back(cy + g(gen));
    }
  }
  return s;
}

// 99 % of the nodes in a square of side `width`, the rest uniform: one cell
// holds nearly every node, so the gathered search keeps only the nearest.
NodeSet tight_box(int n, int n_cell, double width, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  NodeSet s{"tight box " + std::to_string(n) + "/" + std::to_string(n_cell), {}, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    const bool spread = k % 100 == 0;
    s.x.push_back(spread ? u(gen) : 0.4 + width * u(gen));
    s.y.push_back(spread ? u(gen) : 0.7 + width * u(gen));
  }
  return s;
}

// Lattice with spacings hx, hy, nodes in shuffled order: many exact ties,
// and nodes on cell boundaries when n_cell divides the lattice.
NodeSet lattice(int nx, int ny, double hx, double hy, int n_cell, unsigned seed) {
  NodeSet s{"lattice " + std::to_string(nx) + "x" + std::to_string(ny) + "/" + std::to_string(n_cell) +
                " h=" + std::to_string(hx),
            {}, {}, {}, n_cell};
  std::vector<int> idx(nx * ny);
  for (int k = 0; k < nx * ny; ++k) idx[k] = k;
  std::shuffle(idx.begin(), idx.end(), std::mt19937(seed));
  for (int k : idx) {
    s.x.push_back((k % nx) * hx);
    s.y.push_back((k / nx) * hy);
  }
  return s;
}

std::vector<NodeSet> node_sets() {
  std::vector<NodeSet> sets;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    sets.push_back(uniform(50 + 70 * seed, 2 + 3 * seed, seed));
    sets.push_back(clustered(300 + 100 * seed, 3 + 2 * seed, 0.002 * seed, 100 + seed));
  }
  sets.push_back(uniform(1200, 1, 7));  // one cell for everything
  sets.push_back(clustered(2300, 2, 0.01, 8));  // more nodes near a point than are held
  sets.push_back(tight_box(800 * tavik_test::kHeavyScale, 16, 1e-4, 15));
  sets.push_back(tight_box(600 * tavik_test::kHeavyScale, 5, 0.02, 16));
  sets.push_back(lattice(10, 10, 1.0, 1.0, 3, 9));
  sets.push_back(lattice(12, 12, 1.0, 1.0, 4, 10));
  sets.push_back(lattice(15, 9, 0.1, 0.1, 5, 11));
  sets.push_back(lattice(20, 20, 0.1, 0.3, 7, 12));
  sets.push_back(lattice(9, 9, 1.0 / 3.0, 1.0 / 3.0, 8, 13));
  sets.push_back(lattice(30, 30, 1.0, 1.0, 29, 14));
  // Squared distances below the normal range, and beyond the largest double.
  sets.push_back(lattice(11, 11, 1e-160, 1e-160, 4, 17));
  sets.push_back(lattice(11, 11, 3e153, 3e153, 4, 18));
  for (NodeSet& s : sets) {
    for (std::size_t k = 0; k < s.x.size(); ++k) s.f.push_back(franke_like(s.x[k], s.y[k]));
  }
  return sets;
}

struct Outputs {
  Int status = -1;
  FitFrame frame;
  std::vector<Int> cell_head, node_next;
  std::vector<Real> radius_sq, coef;
};

Outputs run_fit(const NodeSet& s, Int n_fit, Int n_weight, SearchPath path) {
  const Int n = static_cast<Int>(s.x.size());
  Outputs o;
  o.cell_head.assign(static_cast<std::size_t>(s.n_cell) * s.n_cell, -5);
  o.node_next.assign(n, -5);
  o.radius_sq.assign(n, -5.0);
  o.coef.assign(5 * static_cast<std::size_t>(n), -5.0);
  o.status = fit_planar(n, s.x.data(), s.y.data(), s.f.data(), n_fit, n_weight, s.n_cell,
                        o.cell_head.data(), o.node_next.data(), o.frame, o.radius_sq.data(),
                        o.coef.data(), path);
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
  EXPECT_TRUE(same_bits(a.radius_sq, b.radius_sq)) << what;
  EXPECT_TRUE(same_bits(a.coef, b.coef)) << what;
  EXPECT_TRUE(same_bits(a.frame.radius_max, b.frame.radius_max)) << what;
  EXPECT_TRUE(same_bits(a.frame.grid.cell_dx, b.frame.grid.cell_dx)) << what;
}

TEST(PlanarFastPath, FitMatchesCellByCellSearch) {
  const Int counts[][2] = {{5, 5}, {13, 19}, {9, 40}, {40, 12}};
  for (const NodeSet& s : node_sets()) {
    for (const auto& c : counts) {
      if (c[0] > static_cast<Int>(s.x.size()) - 1) continue;
      if (s.x.size() > 1000 && c[0] != 13) continue;  // the plain search is slow there
      const std::string what = s.name + " n_fit=" + std::to_string(c[0]) + " n_weight=" + std::to_string(c[1]);
      const Outputs fast = run_fit(s, c[0], c[1], SearchPath::kGathered);
      const Outputs plain = run_fit(s, c[0], c[1], SearchPath::kCellByCell);
      expect_same(fast, plain, what);
    }
  }
}

// Failed fits stop at the same node with the same marks left set.
TEST(PlanarFastPath, FailuresLeaveTheSameArrays) {
  NodeSet dup = uniform(400, 8, 21);
  dup.x[250] = dup.x[17];
  dup.y[250] = dup.y[17];
  NodeSet line = lattice(40, 1, 1.0, 1.0, 5, 22);
  line.y.assign(line.x.size(), 0.0);
  line.y[3] = 1e-300;  // a sliver: the systems are singular
  for (NodeSet* s : {&dup, &line}) {
    s->f.clear();
    for (std::size_t k = 0; k < s->x.size(); ++k) s->f.push_back(franke_like(s->x[k], s->y[k]));
    const Outputs fast = run_fit(*s, 13, 19, SearchPath::kGathered);
    const Outputs plain = run_fit(*s, 13, 19, SearchPath::kCellByCell);
    EXPECT_NE(plain.status, kFitOk) << s->name;
    expect_same(fast, plain, s->name);
  }
}

// Whole search sequences from arbitrary points, inside and outside the grid
// and on nodes, with some nodes marked beforehand.
TEST(PlanarFastPath, StreamReturnsWhatRepeatedSearchesReturn) {
  std::mt19937 gen(31);
  std::uniform_real_distribution<double> u(-0.3, 1.3);
  for (const NodeSet& s : node_sets()) {
    const Int n = static_cast<Int>(s.x.size());
    std::vector<Int> head(static_cast<std::size_t>(s.n_cell) * s.n_cell);
    std::vector<Int> next_a(n), next_b(n);
    GridFrame frame;
    ASSERT_EQ(build_grid(n, s.x.data(), s.y.data(), s.n_cell, head.data(), next_a.data(), frame),
              kStoreOk);
    for (int trial = 0; trial < 12; ++trial) {
      Real qx, qy;
      if (trial % 3 == 0) {
        qx = s.x[trial * 7 % n];
        qy = s.y[trial * 7 % n];
      } else {
        qx = frame.x_min + u(gen) * frame.cell_dx * s.n_cell;
        qy = frame.y_min + u(gen) * frame.cell_dy * s.n_cell;
      }
      std::vector<Int> links = next_a;
      for (Int m = 1 + trial; m <= n; m += 5 + trial) links[m - 1] = -links[m - 1];
      std::vector<Int> links_b = links;
      NeighbourStream stream(qx, qy, s.x.data(), s.y.data(), s.n_cell, head.data(), links.data(), frame);
      const int calls = trial == 11 ? n + 1 : 60;  // the last runs the set dry
      for (int c = 0; c < calls; ++c) {
        const Nearest a = stream.next();
        const Nearest b = nearest_unmarked(qx, qy, s.x.data(), s.y.data(), s.n_cell, head.data(),
                                           links_b.data(), frame);
        ASSERT_EQ(a.node, b.node) << s.name << " trial " << trial << " call " << c;
        ASSERT_TRUE(same_bits(a.dist_sq, b.dist_sq)) << s.name;
      }
      EXPECT_TRUE(same_bits(links, links_b)) << s.name;
    }
  }
}

TEST(PlanarFastPath, EvaluationMatchesSquareWalk) {
  std::mt19937 gen(41);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (const NodeSet& s : node_sets()) {
    const Outputs o = run_fit(s, 13, 19, SearchPath::kGathered);
    if (o.status != kFitOk) continue;
    const Int n = static_cast<Int>(s.x.size());
    const Interpolant p{n, s.x.data(), s.y.data(), s.f.data(), s.n_cell, o.cell_head.data(),
                        o.node_next.data(), o.frame.grid, o.frame.radius_max, o.radius_sq.data(),
                        o.coef.data()};
    const Real w = o.frame.grid.cell_dx * s.n_cell, h = o.frame.grid.cell_dy * s.n_cell;
    for (int t = 0; t < 400; ++t) {
      Real qx, qy;
      if (t % 4 == 0) {  // on a node, or halfway between two
        const Int a = t * 13 % n, b = (t * 31 + 5) % n;
        qx = (t % 8 == 0) ? s.x[a] : 0.5 * (s.x[a] + s.x[b]);
        qy = (t % 8 == 0) ? s.y[a] : 0.5 * (s.y[a] + s.y[b]);
      } else {
        qx = o.frame.grid.x_min + u(gen) * w;
        qy = o.frame.grid.y_min + u(gen) * h;
      }
      const Real va = interpolant_value(p, qx, qy, EvalPath::kDisc);
      const Real vb = interpolant_value(p, qx, qy, EvalPath::kBox);
      ASSERT_TRUE(same_bits(va, vb)) << s.name << " at " << qx << ", " << qy;
      ValueGradient ga, gb;
      const Int sa = interpolant_gradient(p, qx, qy, ga, EvalPath::kDisc);
      const Int sb = interpolant_gradient(p, qx, qy, gb, EvalPath::kBox);
      ASSERT_EQ(sa, sb);
      ASSERT_TRUE(same_bits(ga.value, gb.value) && same_bits(ga.grad_x, gb.grad_x) &&
                  same_bits(ga.grad_y, gb.grad_y))
          << s.name << " at " << qx << ", " << qy;
    }
  }
}

// The batch fold rotates equations side by side; every entry of the factor
// is what folding the same equations one after another gives. Batches as
// the fit makes them (the first filling the triangle, later ones after an
// extension), with all-zero rows (identity rotations), rows zero in a pivot
// column and entries tied in size with the diagonal.
TEST(PlanarFastPath, BatchFoldIsTheFoldOneByOne) {
  std::mt19937 gen(41);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::vector<Real>> eqs(kCandidateCap, std::vector<Real>(kRowLength));
  for (auto& row : eqs) {
    for (Real& e : row) e = u(gen);
  }
  eqs[2].assign(kRowLength, 0.0);
  eqs[7].assign(kRowLength, 0.0);
  eqs[9][0] = 0.0;
  eqs[11] = eqs[10];
  eqs[12][0] = -eqs[0][0];
  const std::vector<std::vector<Int>> splits = {
      {1, 13}, {1, 5, 20}, {1, 3, 9, 10, 40}, {1, 2}, {1, 6, 7, 8}, {1, 14, 22, 31, 40}};
  for (const auto& split : splits) {
    SingleField rhs{nullptr, 0.0};
    Factor<SingleField> one_by_one(rhs), batched(rhs);
    for (std::size_t b = 0; b + 1 < split.size(); ++b) {
      const Int first = b == 0 ? 1 : split[b] + 1;
      const Int last = split[b + 1];
      Real rows[kCandidateCap][kRowLength];
      for (Int r = first; r <= last; ++r) {
        one_by_one.fold_equation(r, eqs[r - 1].data());
        std::copy(eqs[r - 1].begin(), eqs[r - 1].end(), rows[r - first]);
      }
      batched.fold_equations(first, last, rows);
      std::string what = "split";
      for (Int v : split) what += " " + std::to_string(v);
      for (Int i = 1; i <= kUnknowns; ++i) {
        for (Int j = i; j <= kRowLength; ++j) {
          EXPECT_TRUE(same_bits(one_by_one.entry(i, j), batched.entry(i, j)))
              << what << " after " << last << ": (" << i << ", " << j << ")";
        }
      }
    }
  }
}

// Rows built two at a time are those built one at a time: random
// neighbours, one at the centre, one at the fit radius, one beyond it and
// one just inside, with the data value of each row.
TEST(PlanarFastPath, PairedRowsAreTheRowsOneByOne) {
  std::mt19937 gen(43);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Int n = 24;
  std::vector<Real> x(n), y(n), f(n);
  for (Int m = 0; m < n; ++m) {
    x[m] = 0.25 + u(gen);
    y[m] = -0.5 + u(gen);
    f[m] = u(gen);
  }
  // Node 1 is the centre; node 2 coincides with it, nodes 3, 4 and 5 lie
  // on (up to rounding), beyond and just inside the circle of radius 2.
  x[1] = x[0];
  y[1] = y[0];
  x[2] = x[0] + 2.0;
  y[2] = y[0];
  x[3] = x[0];
  y[3] = y[0] - 2.5;
  x[4] = x[0] + std::nextafter(2.0, 0.0);
  y[4] = y[0];
  Collected c;
  for (Int p = 0; p < n - 1; ++p) c.candidates[p] = p + 2;
  c.fit_radius = 2.0;
  c.mean_dist_sq = 0.3;
  c.mean_dist = std::sqrt(0.3);
  SingleField rhs{f.data(), f[0]};
  for (Int r = 1; r + 1 <= n - 1; ++r) {
    Real one[2][kRowLength], pair[2][kRowLength];
    bool one_w[2], pair_w[2];
    Real one_weight[2] = {-1.0, -1.0}, pair_weight[2] = {-1.0, -1.0};
    for (int h = 0; h < 2; ++h) {
      equation_row(1, x.data(), y.data(), c, r + h, rhs, one[h], one_w[h], one_weight[h]);
    }
    equation_row_pair(1, x.data(), y.data(), c, r, rhs, pair, pair_w, pair_weight);
    for (int h = 0; h < 2; ++h) {
      ASSERT_EQ(one_w[h], pair_w[h]) << "equation " << r + h;
      if (one_w[h]) {
        EXPECT_TRUE(same_bits(one_weight[h], pair_weight[h])) << "equation " << r + h;
      }
      for (int e = 0; e < kRowLength; ++e) {
        EXPECT_TRUE(same_bits(one[h][e], pair[h][e])) << "equation " << r + h << " entry " << e;
      }
    }
  }
}

}  // namespace

