// Fuzz harness: the evaluation index of the prepared fit, the tree over
// the balls of influence (build_cover_tree, for_leaf_nodes_at), the grid
// over the points (plan_ball_grid, fill_ball_grid) and the coarse point
// order (point_order).
//
// Input: dimension, layout, nodes (finite) with squared radii of any class, points,
// and ranks (a permutation or not). The tree's order is a permutation and
// a query visits ascending positions inside the tree; every node whose
// ball holds the point (squared distance below its squared radius, summed
// as the routines sum it, or the node itself) is visited. A grid filled
// with a permutation lists, for a point of an uncrowded cell, positions in
// ascending rank that include every such node; a rank that is not a
// permutation leaves the grid unfilled. The point order is a permutation.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "shared/cover_tree.h"
#include "shared/prepared.h"

using tavik::Index;
using tavik::Int;
using tavik::Real;
using tavik_fuzz::Exact;

namespace {

// The ball of node k (coordinates at coord_of(k, j)) holds p.
template <class Coord>
bool holds(Index d, const Real* p, Real rsq, Coord&& coord_of, Index k) {
  Real ds = 0.0;
  for (Index j = 0; j < d; ++j) {
    const Real t = p[j] - coord_of(k, j);
    ds += t * t;
  }
  return ds < rsq || ds == 0.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  const Index d = 1 + in.byte() % 6;
  const Index n = 1 + static_cast<Index>(static_cast<std::uint32_t>(in.count(0, 299)) % 300);
  const bool node_major = in.flag();
  const double scale = in.scale();
  Exact<Real> coord(n * d), rsq(n);
  const Index coord_stride = node_major ? 1 : n;
  const Index node_stride = node_major ? d : 1;
  for (Index k = 0; k < n; ++k) {
    // Node coordinates are finite: the fit refuses others before the index.
    for (Index j = 0; j < d; ++j) {
      const Real c = in.value(scale);
      coord[j * coord_stride + k * node_stride] = std::isfinite(c) ? c : 0.0;
    }
    const Real r = in.real(scale);
    rsq[k] = (in.byte() & 7) == 0 ? in.real(1.0) : r * r;
  }
  const Index n_eval = in.byte() % 40;
  Exact<Real> points(n_eval * d);
  for (Index i = 0; i < n_eval; ++i) {
    // Points at nodes, beside them and anywhere.
    const std::uint8_t kind = in.byte() % 3;
    const Index k = in.byte() % n;
    for (Index j = 0; j < d; ++j) {
      const Real c = coord[j * coord_stride + k * node_stride];
      points[i + j * n_eval] =
          kind == 0 ? c : kind == 1 ? c + in.real(1e-3 * scale) : in.value(scale);
    }
  }

  // The tree.
  const Index n_tree = tavik::shared::cover_tree_size(n);
  FUZZ_CHECK(n_tree >= 1 && n_tree <= 2 * n);
  Exact<Int> order(n, -1);
  Exact<Real> boxes(2 * d * n_tree);
  tavik::shared::build_cover_tree(n, d, coord.get(), coord_stride, node_stride, rsq.get(),
                                  order.get(), boxes.get());
  std::vector<char> seen(static_cast<std::size_t>(n), 0);
  for (Index q = 0; q < n; ++q) {
    FUZZ_CHECK(order[q] >= 0 && order[q] < n && !seen[order[q]]);
    seen[order[q]] = 1;
  }
  const tavik::shared::CoverTree tree{n, d, boxes.get()};
  auto original = [&](Index k, Index j) { return coord[j * coord_stride + k * node_stride]; };
  std::vector<char> visited(static_cast<std::size_t>(n));
  for (Index i = 0; i < n_eval; ++i) {
    Real p[8];
    for (Index j = 0; j < d; ++j) p[j] = points[i + j * n_eval];
    std::fill(visited.begin(), visited.end(), 0);
    Index last = -1;
    tavik::shared::for_leaf_nodes_at(tree, p, [&](Index pos) {
      FUZZ_CHECK(pos > last && pos < n);
      last = pos;
      visited[pos] = 1;
    });
    for (Index q = 0; q < n; ++q) {
      const Index k = order[q];
      if (rsq[k] >= 0.0 && holds(d, p, rsq[k], original, k)) FUZZ_CHECK(visited[q]);
    }
  }

  // The grid over the points, on the nodes in position order.
  Exact<Real> at(n * d), at_rsq(n);
  for (Index q = 0; q < n; ++q) {
    for (Index j = 0; j < d; ++j) at[j * coord_stride + q * node_stride] = original(order[q], j);
    at_rsq[q] = rsq[order[q]];
  }
  Exact<Int> rank(n);
  const bool permuted = in.flag();
  for (Index q = 0; q < n; ++q) {
    rank[q] = static_cast<Int>(permuted ? (q * 7 + 3) % n : in.byte() % n);
  }
  bool is_perm = true;
  std::fill(seen.begin(), seen.end(), 0);
  for (Index q = 0; q < n; ++q) {
    if (seen[rank[q]]) is_perm = false;
    seen[rank[q]] = 1;
  }
  tavik::shared::BallGrid grid;
  const Index entries = tavik::shared::plan_ball_grid(n, d, at.get(), coord_stride, node_stride,
                                                      at_rsq.get(), n_eval, points.get(), grid);
  FUZZ_CHECK(entries >= 0);
  if (entries > 0) {
    FUZZ_CHECK(d <= tavik::shared::kMaxBallGridDim);
    const Index cells = grid.n_cells();
    FUZZ_CHECK(cells >= 1 && cells <= 8 * n + 64);
    Exact<Int> start(cells + 1), listed(entries), by_rank(n), spans(2 * d * n);
    Exact<unsigned char> crowded(cells);
    const bool filled = tavik::shared::fill_ball_grid(
        n, at.get(), coord_stride, node_stride, at_rsq.get(), rank.get(), grid, start.get(),
        listed.get(), crowded.get(), by_rank.get(), spans.get());
    FUZZ_CHECK(filled == is_perm);
    if (filled) {
      FUZZ_CHECK(start[0] == 0 && start[cells] <= entries);
      auto placed = [&](Index q, Index j) { return at[j * coord_stride + q * node_stride]; };
      for (Index i = 0; i < n_eval; ++i) {
        Real p[8];
        for (Index j = 0; j < d; ++j) p[j] = points[i + j * n_eval];
        const Index cell = grid.list_of(p);
        if (cell < 0) continue;
        FUZZ_CHECK(cell < cells && start[cell] <= start[cell + 1]);
        std::fill(visited.begin(), visited.end(), 0);
        Int prev = -1;
        for (Int e = start[cell]; e < start[cell + 1]; ++e) {
          const Int q = listed[e];
          FUZZ_CHECK(q >= 0 && q < n && rank[q] > prev);
          prev = rank[q];
          visited[q] = 1;
        }
        for (Index q = 0; q < n; ++q) {
          if (at_rsq[q] >= 0.0 && holds(d, p, at_rsq[q], placed, q)) FUZZ_CHECK(visited[q]);
        }
      }
    }
  }

  // The coarse order of the points over the nodes' box.
  if (n_eval > 0) {
    Real lo[8], hi[8];
    for (Index j = 0; j < d; ++j) {
      lo[j] = in.real(scale);
      hi[j] = lo[j] + in.real(scale);
    }
    Exact<Int> seq(n_eval), scratch(tavik::shared::point_order_scratch(n_eval));
    tavik::shared::point_order(n_eval, d, points.get(), lo, hi, seq.get(), scratch.get());
    std::vector<char> got(static_cast<std::size_t>(n_eval), 0);
    for (Index i = 0; i < n_eval; ++i) {
      FUZZ_CHECK(seq[i] >= 0 && seq[i] < n_eval && !got[seq[i]]);
      got[seq[i]] = 1;
    }
  }
  return 0;
}
