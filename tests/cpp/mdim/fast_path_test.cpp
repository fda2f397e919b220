// The gathered neighbour collection and the ball-shaped evaluation walk
// against the plain cell-by-cell search and the full box of cells: same
// bits in every output and in the scratch arrays, on random, clustered and
// lattice node sets in 1 to 5 dimensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mdim/mdim.h"
#include "mdim/neighbours.h"
#include "mdim/node_fit.h"
#include "test_size.h"

namespace {

using namespace tavik;
using namespace tavik::mdim;
using tavik::Int;
using tavik::Real;

struct NodeSet {
  std::string name;
  int m;
  std::vector<double> x, f;  // x: m x n, column per node
  int n_cell;
  int size() const { return static_cast<int>(f.size()); }
};

double smooth(const double* p, int m) {
  double v = 0.3;
  for (int j = 0; j < m; ++j) v += std::cos(1.5 * p[j] + j) * (0.5 + 0.1 * j);
  return v;
}

void add_values(NodeSet& s) {
  s.f.clear();
  for (std::size_t k = 0; k < s.x.size() / s.m; ++k) s.f.push_back(smooth(&s.x[k * s.m], s.m));
}

NodeSet uniform(int m, int n, int n_cell, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  NodeSet s{"uniform " + std::to_string(m) + "-d " + std::to_string(n), m, {}, {}, n_cell};
  for (int k = 0; k < n * m; ++k) s.x.push_back(u(gen));
  add_values(s);
  return s;
}

// Most nodes in one tight cluster, every 15th spread out.
NodeSet clustered(int m, int n, int n_cell, double sd, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.5, sd);
  NodeSet s{"clustered " + std::to_string(m) + "-d " + std::to_string(n), m, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < m; ++j) s.x.push_back(k % 15 == 0 ? u(gen) : g(gen));
  }
  add_values(s);
  return s;
}

// 99 % of the nodes in a cube of side `width`, the rest uniform: one cell
// holds nearly every node, so the gathered search keeps only the nearest.
NodeSet tight_box(int m, int n, int n_cell, double width, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  NodeSet s{"tight box " + std::to_string(m) + "-d " + std::to_string(n), m, {}, {}, n_cell};
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < m; ++j) s.x.push_back(k % 100 == 0 ? u(gen) : 0.3 + 0.05 * j + width * u(gen));
  }
  add_values(s);
  return s;
}

// Lattice of side^m nodes with spacing h, shuffled: exact ties, and nodes on
// cell boundaries when n_cell divides the lattice.
NodeSet lattice(int m, int side, double h, int n_cell, unsigned seed) {
  NodeSet s{"lattice " + std::to_string(side) + "^" + std::to_string(m) + "/" + std::to_string(n_cell),
            m, {}, {}, n_cell};
  int total = 1;
  for (int j = 0; j < m; ++j) total *= side;
  std::vector<int> idx(total);
  for (int k = 0; k < total; ++k) idx[k] = k;
  std::shuffle(idx.begin(), idx.end(), std::mt19937(seed));
  for (int k : idx) {
    int rest = k;
    for (int j = 0; j < m; ++j) {
      s.x.push_back((rest % side) * h);
      rest /= side;
    }
  }
  add_values(s);
  return s;
}

// Nodes the last double below cell boundaries, which the grid bins one
// cell up: the searches' boxes must reach those cells on both paths.
NodeSet below_boundaries(int m, int side, unsigned seed) {
  NodeSet s{"below boundaries " + std::to_string(m) + "-d", m, {}, {}, side};
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> cell(1, side - 1);
  std::uniform_real_distribution<double> u(0.0, side);
  for (int j = 0; j < m; ++j) s.x.push_back(0.0);  // corners fix the cell size at 1
  for (int j = 0; j < m; ++j) s.x.push_back(side);
  for (int k = 0; k < 150; ++k) {
    for (int j = 0; j < m; ++j) {
      s.x.push_back(j == 0 || k % 3 == 0 ? std::nextafter(static_cast<double>(cell(gen)), 0.0)
                                         : u(gen));
    }
  }
  add_values(s);
  return s;
}

std::vector<NodeSet> node_sets() {
  return {uniform(1, 200, 20, 1),        uniform(2, 300, 8, 2),
          uniform(3, 600, 5, 3),         uniform(4, 800, 4, 4),
          uniform(5, 600, 3, 5),         clustered(2, 800, 6, 0.01, 6),
          clustered(4, 900, 4, 0.02, 7), clustered(3, 2600, 2, 0.05, 8),  // overflows storage
          lattice(2, 12, 1.0, 4, 9),     lattice(3, 7, 0.1, 3, 10),
          lattice(4, 5, 1.0 / 3.0, 2, 11), lattice(4, 5, 1.0, 4, 12),
          uniform(2, 1500, 25, 13),  // many cells per radius
          below_boundaries(2, 6, 14), below_boundaries(3, 4, 15),
          // Walks bounded by the distance of the nearest nodes held.
          uniform(4, 700 * tavik_test::kHeavyScale, 5, 16),
          uniform(5, 500 * tavik_test::kHeavyScale, 4, 17),
          tight_box(2, 700 * tavik_test::kHeavyScale, 12, 1e-4, 18),
          tight_box(4, 500 * tavik_test::kHeavyScale, 4, 1e-4, 19),
          lattice(5, 4, 1.0, 2, 20)};
}

struct Outputs {
  Int status = -1;
  Real radius_max = -5.0;
  std::vector<Int> cell_head, node_next;
  std::vector<Real> coef, cell_size, grid_min, radius_sq, work_rows, search_work;
  FitArrays arrays() {
    return {coef.data(),      cell_size.data(), grid_min.data(),  radius_sq.data(),
            cell_head.data(), node_next.data(), work_rows.data(), search_work.data()};
  }
};

Outputs run_fit(const NodeSet& s, Int n_fit, Int n_weight, SearchPath path) {
  const Int m = s.m, n = s.size();
  const Int row_len = (m + 1) * (m + 2) / 2;
  Outputs o;
  std::size_t cells = 1;
  for (int j = 0; j < m; ++j) cells *= s.n_cell;
  o.cell_head.assign(cells, -5);
  o.node_next.assign(n, -5);
  o.coef.assign(static_cast<std::size_t>(n) * (row_len - 1), -5.0);
  o.cell_size.assign(m, -5.0);
  o.grid_min.assign(m, -5.0);
  o.radius_sq.assign(n, -5.0);
  o.work_rows.assign(static_cast<std::size_t>(row_len) * row_len, -5.0);
  o.search_work.assign(5 * static_cast<std::size_t>(m), -5.0);
  o.status = fit(m, n, s.x.data(), s.f.data(), n_fit, n_weight, s.n_cell, row_len, o.radius_max,
                 o.arrays(), path);
  return o;
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

bool same_bits(Real a, Real b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const Outputs& a, const Outputs& b, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_TRUE(same_bits(a.radius_max, b.radius_max)) << what;
  EXPECT_TRUE(same_bits(a.cell_head, b.cell_head) && same_bits(a.node_next, b.node_next)) << what;
  EXPECT_TRUE(same_bits(a.coef, b.coef) && same_bits(a.radius_sq, b.radius_sq)) << what;
  EXPECT_TRUE(same_bits(a.cell_size, b.cell_size) && same_bits(a.grid_min, b.grid_min)) << what;
  EXPECT_TRUE(same_bits(a.work_rows, b.work_rows)) << what;
  EXPECT_TRUE(same_bits(a.search_work, b.search_work)) << what;
}

TEST(MdimFastPath, FitMatchesCellByCellSearch) {
  for (const NodeSet& s : node_sets()) {
    const Int nq = s.m * (s.m + 3) / 2;
    const Int counts[][2] = {{nq, nq}, {nq + 8, 3 * (nq + 8) / 2}, {nq, 60}, {60, 5}};
    for (const auto& c : counts) {
      if (std::max(c[0], c[1]) > std::min(s.size() - 1, 100)) continue;
      // The plain search is slow on the larger sets (under the sanitizers, on all):
      // only the default counts.
      if (s.size() > tavik_test::heavy_test_size(700, 0) && c[0] != nq + 8) continue;
      const std::string what = s.name + " n_fit=" + std::to_string(c[0]) + " n_weight=" + std::to_string(c[1]);
      expect_same(run_fit(s, c[0], c[1], SearchPath::kGathered),
                  run_fit(s, c[0], c[1], SearchPath::kCellByCell), what);
    }
  }
}

// Failed fits stop at the same node with the same marks and scratch left.
TEST(MdimFastPath, FailuresLeaveTheSameArrays) {
  NodeSet dup = uniform(3, 300, 4, 21);
  std::copy(dup.x.begin() + 3 * 5, dup.x.begin() + 3 * 6, dup.x.begin() + 3 * 200);
  add_values(dup);
  const Outputs plain = run_fit(dup, 9, 14, SearchPath::kCellByCell);
  EXPECT_EQ(plain.status, kFitDuplicate);
  expect_same(run_fit(dup, 9, 14, SearchPath::kGathered), plain, dup.name);
}

// A fit through fit_node() whose neighbour bound hint is set to `preset`
// before every node.
Outputs fit_with_hint(const NodeSet& s, Int n_fit, Int n_weight, Real preset) {
  const Int m = s.m, n = s.size();
  const Int row_len = (m + 1) * (m + 2) / 2;
  Outputs o = run_fit(s, n_fit, n_weight, SearchPath::kGathered);  // sizes and the grid
  std::fill(o.coef.begin(), o.coef.end(), -5.0);
  std::fill(o.radius_sq.begin(), o.radius_sq.end(), -5.0);
  o.radius_max = -5.0;
  if (store(m, n, s.x.data(), s.n_cell, o.cell_size.data(), o.grid_min.data(),
            o.cell_head.data(), o.node_next.data()) != kStoreOk) {
    return o;
  }
  const Index limit = std::min<Index>(n - 1, candidate_capacity);
  Real hint = 0.0, largest_sq = 0.0;
  FitArrays a = o.arrays();
  a.reach_hint = &hint;
  for (Int k = 1; k <= n; ++k) {
    hint = preset;
    const NodeFit r = fit_node(k, m, n, s.x.data(), s.f.data(), n_fit, n_weight, s.n_cell,
                               limit, row_len, a, o.coef.data() + (k - 1), n);
    o.status = r.status;
    if (r.radius_fixed) {
      o.radius_sq[k - 1] = r.radius_sq;
      largest_sq = std::max(largest_sq, r.radius_sq);
    }
    if (r.status != kFitOk) return o;
  }
  o.radius_max = std::sqrt(largest_sq);
  return o;
}

// A hint far below or above the bound, or unusable, costs time only: the
// neighbours, and so every output, stay those of the plain search (the fit
// itself carries the hint from node to node).
TEST(MdimFastPath, NeighbourBoundHintsLeaveTheFit) {
  const Real presets[] = {1e-300, 1e-4, 0.3, 1e300, std::nan(""), HUGE_VAL, -1.0};
  for (const NodeSet& s : node_sets()) {
    if (s.size() > tavik_test::heavy_test_size(1000, 400)) continue;
    const Int nq = s.m * (s.m + 3) / 2;
    const Int n_fit = std::min(nq + 8, s.size() - 1), n_weight = std::min(3 * n_fit / 2, s.size() - 1);
    if (n_fit < nq) continue;
    const Outputs plain = run_fit(s, n_fit, n_weight, SearchPath::kCellByCell);
    for (const Real p : presets) {
      expect_same(fit_with_hint(s, n_fit, n_weight, p), plain,
                  s.name + " hint " + std::to_string(p));
    }
  }
}

// The plain fit's policy with its equations folded one at a time.
struct OneByOne : SingleField {
  static constexpr bool kBatch = false;
};

// Every node of a fit through fold_node() with the policy `Rhs`: status,
// radius and coefficients per node, and the arrays after each node.
template <class Rhs>
Outputs fit_node_by_node(const NodeSet& s, Int n_fit, Int n_weight) {
  const Int m = s.m, n = s.size();
  const Int row_len = (m + 1) * (m + 2) / 2;
  Outputs o = run_fit(s, n_fit, n_weight, SearchPath::kGathered);  // sizes and the grid
  std::fill(o.coef.begin(), o.coef.end(), -5.0);
  std::fill(o.radius_sq.begin(), o.radius_sq.end(), -5.0);
  std::fill(o.work_rows.begin(), o.work_rows.end(), -5.0);
  if (store(m, n, s.x.data(), s.n_cell, o.cell_size.data(), o.grid_min.data(),
            o.cell_head.data(), o.node_next.data()) != kStoreOk) {
    return o;
  }
  const Index limit = std::min<Index>(n - 1, candidate_capacity);
  std::vector<Real> trace;
  for (Int k = 1; k <= n; ++k) {
    const Rhs sides{{s.f.data()}};
    NodeSystem<Rhs> system(m, s.x.data(), sides, row_len, o.work_rows.data());
    const FoldedNode r = fold_node(k, m, n, s.x.data(), n_fit, n_weight, s.n_cell, limit,
                                   row_len, o.arrays(), system, SearchPath::kGathered, true);
    trace.push_back(r.status);
    trace.push_back(r.radius_sq);
    trace.insert(trace.end(), o.work_rows.begin(), o.work_rows.end());
    if (r.status != kFitOk) break;
    system.solve(o.coef.data() + (k - 1), n, row_len - 1 - m, r.mean_dist, r.mean_dist_sq);
  }
  o.work_rows = trace;
  return o;
}

// The equations of a node folded together as a wavefront give the bits of
// folding them one by one, also in the scratch rows and on ties.
TEST(MdimFastPath, BatchFoldMatchesOneByOne) {
  for (const NodeSet& s : node_sets()) {
    if (s.size() > tavik_test::heavy_test_size(1000, 400)) continue;  // larger sets add nothing
    const Int nq = s.m * (s.m + 3) / 2;
    const Int counts[][2] = {{nq + 8, 3 * (nq + 8) / 2}, {60, 5}};
    for (const auto& c : counts) {
      if (std::max(c[0], c[1]) > std::min(s.size() - 1, 100)) continue;
      const std::string what = s.name + " n_fit=" + std::to_string(c[0]);
      expect_same(fit_node_by_node<SingleField>(s, c[0], c[1]),
                  fit_node_by_node<OneByOne>(s, c[0], c[1]), what);
    }
  }
}

// The search as its layers are described: every cell of the layer's cube
// within the box, in odometer order, searched when on the layer's
// boundary; state in search_work as next_nearest() keeps it.
Nearest layer_by_layer(Int m, const Real* x, Int center, Int nc, const Real* size,
                       const Real* low, const Int* head, Int* next, Real* work) {
  auto st = [&](int j, int col) -> Real& { return work[j + (col - 1) * m]; };
  auto at = [&](int j, int col) { return static_cast<tavik::Index>(st(j, col)); };
  const Real* c = x + static_cast<std::size_t>(center - 1) * m;
  for (int j = 0; j < m; ++j) {
    if (!(size[j] > 0.0)) return {0, 0.0};
    const Real s = static_cast<Real>(tavik::cell_of((c[j] - low[j]) / size[j], nc));
    st(j, 1) = st(j, 2) = s;
    st(j, 4) = 1.0;
    st(j, 5) = nc;
  }
  tavik::Index best = 0;
  Real best_sq = 0.0;
  for (;;) {
    for (int j = 0; j < m; ++j) st(j, 3) = static_cast<Real>(std::max(at(j, 1), at(j, 4)));
    for (;;) {
      bool on_layer = false;
      tavik::Index element = 0, stride = 1;
      for (int j = 0; j < m; ++j) {
        const tavik::Index v = at(j, 3);
        if (v == at(j, 1) || v == at(j, 2)) on_layer = true;
        element += (v - 1) * stride;
        stride *= nc;
      }
      for (tavik::Index k = on_layer ? head[element] : 0; k > 0;) {
        const tavik::Index t = next[k - 1];
        if (t >= 0) {
          Real d = 0.0;
          for (int j = 0; j < m; ++j) d += (c[j] - x[(k - 1) * m + j]) * (c[j] - x[(k - 1) * m + j]);
          if (best == 0) {
            best = k;
            best_sq = d;
            const Real r = std::sqrt(d);
            for (int j = 0; j < m; ++j) {
              st(j, 4) = static_cast<Real>(tavik::cell_of((c[j] - r - low[j]) / size[j], nc));
              st(j, 5) = static_cast<Real>(reach_cell(c[j] + r - low[j], size[j], nc));
            }
          } else if (d < best_sq) {
            best = k;
            best_sq = d;
          }
        }
        const tavik::Index following = t < 0 ? -t : t;
        k = (following == k) ? 0 : following;
      }
      int j = 0;
      for (; j < m; ++j) {
        if (at(j, 3) < std::min(at(j, 2), at(j, 5))) {
          st(j, 3) += 1.0;
          break;
        }
        st(j, 3) = static_cast<Real>(std::max(at(j, 1), at(j, 4)));
      }
      if (j == m) break;
    }
    bool covered = true;
    for (int j = 0; j < m; ++j) covered = covered && at(j, 1) <= at(j, 4) && at(j, 2) >= at(j, 5);
    if (covered) break;
    for (int j = 0; j < m; ++j) {
      st(j, 1) -= 1.0;
      st(j, 2) += 1.0;
    }
  }
  if (best == 0) return {0, 0.0};
  next[best - 1] = -next[best - 1];
  return {static_cast<Int>(best), best_sq};
}

// Whole search sequences, some nodes marked beforehand, run until no node
// is left.
TEST(MdimFastPath, StreamReturnsWhatRepeatedSearchesReturn) {
  for (const NodeSet& s : node_sets()) {
    if (s.size() > 1000) continue;
    const Int nq = s.m * (s.m + 3) / 2;
    Outputs o = run_fit(s, nq, std::min(3 * nq / 2, 100), SearchPath::kGathered);
    if (o.status != kFitOk) continue;  // the grid would carry marks
    for (Int center = 1; center <= s.size(); center += s.size() / 5) {
      std::vector<Int> links = o.node_next;
      for (Int k = 1 + center % 3; k <= s.size(); k += 7) links[k - 1] = -links[k - 1];
      if (links[center - 1] > 0) links[center - 1] = -links[center - 1];
      std::vector<Int> links_b = links;
      std::vector<Real> work(5 * s.m), work_b(5 * s.m);
      NeighbourStream stream(s.m, s.x.data(), center, s.n_cell, o.cell_size.data(),
                             o.grid_min.data(), o.cell_head.data(), links.data(), work.data());
      for (int c = 0; c <= s.size(); ++c) {
        const Nearest a = stream.next();
        const Nearest b = next_nearest(s.m, s.x.data(), center, s.n_cell, o.cell_size.data(),
                                       o.grid_min.data(), o.cell_head.data(), links_b.data(),
                                       work_b.data());
        ASSERT_EQ(a.node, b.node) << s.name << " centre " << center << " call " << c;
        ASSERT_TRUE(same_bits(a.dist_sq, b.dist_sq)) << s.name;
        if (b.node == 0) break;
      }
      stream.settle();
      EXPECT_TRUE(same_bits(links, links_b)) << s.name;
      EXPECT_TRUE(same_bits(work, work_b)) << s.name;
    }
  }
}

// The search, which passes over cells that cannot hold a nearer node,
// against the layer-by-layer walk: same nodes, marks and search_work.
TEST(MdimFastPath, SearchMatchesLayerByLayerWalk) {
  for (const NodeSet& s : node_sets()) {
    const Int nq = s.m * (s.m + 3) / 2;
    Outputs o = run_fit(s, nq, std::min(3 * nq / 2, 100), SearchPath::kGathered);
    if (o.status != kFitOk) continue;
    for (Int center = 1; center <= s.size(); center += s.size() / 4) {
      std::vector<Int> links = o.node_next;
      for (Int k = 2 + center % 5; k <= s.size(); k += 11) links[k - 1] = -links[k - 1];
      std::vector<Int> links_b = links;
      std::vector<Real> work(5 * s.m), work_b(5 * s.m);
      const int calls = std::min(s.size(), 150);
      for (int c = 0; c < calls; ++c) {
        const Nearest a = next_nearest(s.m, s.x.data(), center, s.n_cell, o.cell_size.data(),
                                       o.grid_min.data(), o.cell_head.data(), links.data(),
                                       work.data());
        const Nearest b = layer_by_layer(s.m, s.x.data(), center, s.n_cell, o.cell_size.data(),
                                         o.grid_min.data(), o.cell_head.data(), links_b.data(),
                                         work_b.data());
        ASSERT_EQ(a.node, b.node) << s.name << " centre " << center << " call " << c;
        ASSERT_TRUE(same_bits(a.dist_sq, b.dist_sq)) << s.name;
        ASSERT_TRUE(same_bits(work, work_b)) << s.name << " centre " << center << " call " << c;
        if (b.node == 0) break;
      }
      EXPECT_TRUE(same_bits(links, links_b)) << s.name;
    }
  }
}

TEST(MdimFastPath, EvaluationMatchesBoxWalk) {
  std::mt19937 gen(41);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (const NodeSet& s : node_sets()) {
    const Int nq = s.m * (s.m + 3) / 2;
    Outputs o = run_fit(s, nq, std::min(3 * nq / 2, 100), SearchPath::kGathered);
    if (o.status != kFitOk) continue;
    std::vector<Real> work_a(3 * s.m), work_b(3 * s.m);
    const FittedArrays fa{o.coef.data(),      o.cell_size.data(), o.grid_min.data(), o.radius_sq.data(),
                          o.cell_head.data(), o.node_next.data(), work_a.data()};
    FittedArrays fb = fa;
    fb.search_work = work_b.data();
    std::vector<Real> p(s.m);
    for (int t = 0; t < 200; ++t) {
      const Int a = t * 13 % s.size(), b = (t * 31 + 5) % s.size();
      for (int j = 0; j < s.m; ++j) {
        const Real xa = s.x[a * s.m + j], xb = s.x[b * s.m + j];
        p[j] = (t % 8 == 0)   ? xa
               : (t % 4 == 0) ? 0.5 * (xa + xb)
                              : o.grid_min[j] + u(gen) * o.cell_size[j] * s.n_cell;
      }
      const Real va = value(s.m, s.size(), p.data(), s.x.data(), s.f.data(), s.n_cell,
                            o.radius_max, fa, EvalPath::kBall);
      const Real vb = value(s.m, s.size(), p.data(), s.x.data(), s.f.data(), s.n_cell,
                            o.radius_max, fb, EvalPath::kBox);
      ASSERT_TRUE(same_bits(va, vb)) << s.name << " point " << t;
      ASSERT_TRUE(same_bits(work_a, work_b)) << s.name << " point " << t;
    }
  }
}

}  // namespace
