// Pieces that the three scattered-data families share for the prepared
// interpolant of the R layer: the internal node order and the evaluation of
// many points through the evaluation index.
//
// Internal order: the nodes cell by cell in the grid's element order (first
// axis fastest) and, within a cell, in list order (ascending node number).
// It is the order in which every evaluation routine meets the nodes, so the
// routine's sums are formed in ascending internal position; a fit of the
// nodes in this order gives the same grid lists and the same neighbour
// sequences, so the same bits, as a fit in the caller's order.
#ifndef TAVIK_SHARED_PREPARED_H
#define TAVIK_SHARED_PREPARED_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "boundary/conventions.h"
#include "shared/cover_tree.h"
#include "shared/guard.h"

namespace tavik::shared {

// Most coordinates the prepared evaluation handles (it keeps a point on
// the stack).
constexpr Index kMaxPreparedDim = 64;

// order[p] = caller node (1-based) at internal position p (0-based) and
// position[m - 1] = p + 1. False when the lists do not reach every node
// exactly once.
bool cell_order(Index n_nodes, Index n_cells, const Int* cell_head, const Int* node_next,
                Int* order, Int* position);

// True when the cell lists (cell_head: first node of each cell or 0;
// node_next: next node, a list ending at the node that links to itself;
// 1-based) hold every node exactly once. The walk takes at most n_nodes
// steps in all, so a cycle or an overlong list ends it. seen: n_nodes bytes
// of scratch.
bool lists_hold_each_node_once(Index n_nodes, Index n_cells, const Int* cell_head,
                               const Int* node_next, unsigned char* seen);

// True when values[0..n) is a permutation of base..base + n - 1. seen: n
// bytes of scratch.
bool is_permutation(Index n, const Int* values, Int base, unsigned char* seen);

// The grid lists of the caller's numbering in internal numbering.
void renumber_grid(Index n_nodes, Index n_cells, const Int* cell_head, const Int* node_next,
                   const Int* order, const Int* position, Int* head_out, Int* next_out);

// A spatially coherent order of the points (n_eval x n_dim, column-major):
// buckets of a coarse grid over [lo, hi], first axis fastest. scratch holds
// n_eval + 1 + (number of buckets) integers; at most n_eval buckets are used.
void point_order(Index n_eval, Index n_dim, const Real* points, const Real* lo, const Real* hi,
                 Int* order, Int* scratch);
Index point_order_scratch(Index n_eval);

// Uniform grid over a box of points that lists, per cell, the nodes
// (positions) whose balls meet the cell, in ascending rank: a point's
// candidates are then one contiguous list, already in the routines' order.
// Along axis j the cell of v is trunc((v - lo[j]) * scale[j]) clamped to
// 0..count[j]-1, a non-decreasing function of v, so a node listed in the
// cells of the corners of its ball's box is listed in every cell holding a
// point of the ball. A crowded cell keeps no list; its points use the tree.
constexpr Index kMaxBallGridDim = 4;

struct BallGrid {
  Index n_dim = 0;
  Index count[kMaxBallGridDim] = {};
  Real lo[kMaxBallGridDim] = {};
  Real scale[kMaxBallGridDim] = {};
  const Int* start = nullptr;    // per cell, then the end of the last list
  const Int* nodes = nullptr;    // the lists, one after another
  Index n_entries = 0;           // length of nodes
  const unsigned char* crowded = nullptr;

  Index axis_cell(Index j, Real v) const {
    if (!(v >= lo[j])) return 0;
    const Index c = trunc_saturated((v - lo[j]) * scale[j]);
    return c < count[j] ? c : count[j] - 1;
  }
  Index n_cells() const {
    Index total = 1;
    for (Index j = 0; j < n_dim; ++j) total *= count[j];
    return total;
  }
  // The cell of p (n_dim finite reals) whose list holds its candidates, or
  // -1 when p is not finite or its cell is crowded.
  Index list_of(const Real* p) const {
    Index cell = 0, stride = 1;
    for (Index j = 0; j < n_dim; ++j) {
      if (!std::isfinite(p[j])) return -1;
      cell += axis_cell(j, p[j]) * stride;
      stride *= count[j];
    }
    return crowded[cell] ? -1 : cell;
  }
};

// Chooses the cells of a ball grid over the finite points (n_eval x n_dim,
// column-major) for the n nodes at positions 0..n-1 (coordinate j of
// position k at coord[j * coord_stride + k * node_stride], squared radii
// rsq) so that the lists hold at most a few entries per node. Returns the
// number of list entries to allocate, 0 when no grid serves (no finite
// point, or too many dimensions).
Index plan_ball_grid(Index n, Index n_dim, const Real* coord, Index coord_stride,
                     Index node_stride, const Real* rsq, Index n_eval, const Real* points,
                     BallGrid& grid);

// The same over the box lo..hi (n_dim finite bounds, lo <= hi) instead of
// the points' box, with at most about entries_per_node list entries per
// node (kEntriesPerNode above, fewer for lists kept with a fit): points
// outside the box fall in its edge cells, whose lists still hold every node
// whose ball reaches them.
constexpr Index kEntriesPerNode = 16;
Index plan_ball_grid_box(Index n, Index n_dim, const Real* coord, Index coord_stride,
                         Index node_stride, const Real* rsq, const Real* lo, const Real* hi,
                         Index entries_per_node, BallGrid& grid);

// Fills the planned grid: start holds n_cells() + 1 entries, nodes the
// planned number, crowded n_cells(); by_rank (n) and spans (2 * n_dim * n)
// are scratch. False when rank is not a permutation of 0..n-1 (the grid
// is then unusable).
bool fill_ball_grid(Index n, const Real* coord, Index coord_stride, Index node_stride,
                    const Real* rsq, const Int* rank, BallGrid& grid, Int* start, Int* nodes,
                    unsigned char* crowded, Int* by_rank, Int* spans);

// Ascending sort of a short list of keys.
inline void sort_keys(std::uint64_t* v, Index count) {
  if (count > 32) {
    std::sort(v, v + count);
    return;
  }
  for (Index i = 1; i < count; ++i) {
    const std::uint64_t key = v[i];
    Index j = i;
    for (; j > 0 && v[j - 1] > key; --j) v[j] = v[j - 1];
    v[j] = key;
  }
}

// Evaluates the family's interpolant at every point, in the order `order`
// (or as given when null). The family's node arrays are in index order
// (leaf positions); rank[k] is node k's internal position, the order in
// which the routines meet the nodes. Per point the index gives candidate
// nodes; those that the family's routine would pass over (outside the
// node's radius, or outside the cells its walk visits) are dropped, the
// rest sorted by rank and blended by the family in that order. out is
// n_eval x width, column-major; covered[i] is 1 when some radius covers
// point i (the routine's result is then not the "no node" answer).
// keys and candidates hold `capacity` entries each; false (with the
// results incomplete) when some point has more candidates than that.
//
// The family provides: dim(), dist_sq(k, p) and radius_sq(k) formed as its
// routine forms them, coord(k, j), grid_min(j), cell_size(j), n_cell(),
// radius_max(), walked(k, p) (node k lies in the cells the routine walks
// for p) and blend(candidates, count, p, gradient, result) returning
// whether p is covered. A point whose cell of `grid` (when not null) keeps a
// list takes its candidates from that list instead of the tree. With range
// (n_eval x 2) not null, row i receives the smallest and largest of
// range_data (per node) over point i's blended candidates.
template <class Family>
bool evaluate_points(const Family& fam, const CoverTree& tree, const BallGrid* grid,
                     Index n_eval, const Real* points, const Int* order, const Int* rank,
                     bool gradient, Index width, Real* out, int* covered, Index capacity,
                     std::uint64_t* keys, Int* candidates, const Real* range_data = nullptr,
                     Real* range = nullptr) {
  const Index d = fam.dim();
  const Index n_nodes = tree.n;
  Real p[kMaxPreparedDim];
  Real edge[kMaxPreparedDim];
  Real result[kMaxPreparedDim + 1];
  const Real r_max = fam.radius_max();
  for (Index step = 0; step < n_eval; ++step) {
    const Index i = order ? order[step] : step;
    for (Index j = 0; j < d; ++j) {
      p[j] = points[i + j * n_eval];
      // Nodes nearer than this along axis j lie in the cells the routine
      // walks: the rounding of the walk's cell bounds is far below it.
      const Real slack = 1e-7 * (r_max + std::fabs(p[j]) + std::fabs(fam.grid_min(j)) +
                                 fam.cell_size(j) * static_cast<Real>(fam.n_cell()));
      edge[j] = r_max - slack;
    }
    // A node within edge[j] along every axis j is within the walk. Every
    // family forms the squared distance as a sum of rounded squares of the
    // coordinate differences, so |difference j| > edge[j] >= 0 gives a
    // squared distance of at least the rounded edge[j]^2: below the
    // smallest of them no coordinate needs the test.
    Real edge_sq = edge[0] * edge[0];
    for (Index j = 0; j < d; ++j) {
      const Real e2 = edge[j] * edge[j];
      edge_sq = e2 < edge_sq ? e2 : edge_sq;
      if (!(edge[j] >= 0.0)) edge_sq = -1.0;
    }
    Index count = 0;
    Index cell = grid ? grid->list_of(p) : -1;
    if (cell >= 0) {
      // The list is in rank order: its covering nodes are the candidates
      // as they stand, those near the edge of the routine's walk kept only
      // when they lie in its cells. A list out of bounds (an index not made
      // for these nodes) leaves the point to the tree.
      const Int begin = grid->start[cell];
      const Int end = grid->start[cell + 1];
      bool usable = begin >= 0 && begin <= end && end <= grid->n_entries;
      // The number of covering candidates, -1 at an entry that is not a
      // node; the count is kept in a register, not in `count`.
      auto scan = [&](auto room, auto later) -> Index {
        Index taken = 0;
        for (Int e = begin; e < end; ++e) {
          const Int k = grid->nodes[e];
          if (static_cast<std::uint32_t>(k) >= static_cast<std::uint64_t>(n_nodes)) return -1;
          const Real ds = fam.dist_sq(k, p);
          bool take = (ds < fam.radius_sq(k)) | (ds == 0.0);
          // In the plane a third of the candidates cover the point: one
          // test, rarely true, for the edge. In more dimensions (a tenth
          // covering) the covering ones are tested after the scan
          // (`later`), which measured faster.
          if (!later && (take & !(ds < edge_sq))) {
            bool near_edge = false;
            for (Index j = 0; j < d; ++j) near_edge |= !(std::fabs(p[j] - fam.coord(k, j)) <= edge[j]);
            if (near_edge) take = fam.walked(k, p);
          }
          if (room || taken < capacity) candidates[taken] = k;
          taken += static_cast<Index>(take);
        }
        return taken;
      };
      // Room for the whole list spares the test per entry.
      if (usable) {
        const bool room = end - begin <= capacity;
        if (d > 2) {
          count = room ? scan(std::true_type{}, std::true_type{})
                       : scan(std::false_type{}, std::true_type{});
          Index kept = 0;
          for (Index c = 0; c < count && c < capacity; ++c) {  // none when count < 0
            const Int k = candidates[c];
            bool near_edge = false;
            for (Index j = 0; j < d; ++j) near_edge |= !(std::fabs(p[j] - fam.coord(k, j)) <= edge[j]);
            if (near_edge && !fam.walked(k, p)) continue;
            candidates[kept++] = k;
          }
          if (count >= 0 && count <= capacity) count = kept;
        } else {
          count = room ? scan(std::true_type{}, std::false_type{})
                       : scan(std::false_type{}, std::false_type{});
        }
        usable = count >= 0;
      }
      if (!usable) {
        cell = -1;
        count = 0;
      }
    }
    if (cell < 0) {
      // Every candidate is written and kept when its radius holds p (or p
      // is the node), without a branch on the test; a key is the node's
      // rank above its position.
      for_leaf_nodes_at(tree, p, [&](Index k) {
        const Real ds = fam.dist_sq(k, p);
        if (count < capacity) {
          keys[count] = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(rank[k])) << 32) |
                        static_cast<std::uint64_t>(k);
        }
        count += static_cast<Index>((ds < fam.radius_sq(k)) | (ds == 0.0));
      });
    }
    if (count > capacity) return false;
    if (cell < 0) {
      // Those near the edge of the routine's walk must lie in its cells.
      Index kept = 0;
      for (Index c = 0; c < count; ++c) {
        const Index k = static_cast<Index>(keys[c] & 0xffffffffu);
        bool near_edge = false;
        for (Index j = 0; j < d; ++j) near_edge |= !(std::fabs(p[j] - fam.coord(k, j)) <= edge[j]);
        if (near_edge && !fam.walked(k, p)) continue;
        keys[kept++] = keys[c];
      }
      count = kept;
      sort_keys(keys, count);
      for (Index c = 0; c < count; ++c) candidates[c] = static_cast<Int>(keys[c] & 0xffffffffu);
    }
    if (range) candidate_range(range_data, candidates, count, range + i, range + i + n_eval);
    const bool cov = fam.blend(candidates, count, p, gradient, result);
    for (Index c = 0; c < width; ++c) out[i + c * n_eval] = result[c];
    covered[i] = cov ? 1 : 0;
  }
  return true;
}

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_PREPARED_H
