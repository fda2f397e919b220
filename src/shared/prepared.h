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
#include <utility>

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
  // The cell of p (n_dim reals), or -1 when p is not finite.
  Index cell_of(const Real* p) const {
    Index cell = 0, stride = 1;
    for (Index j = 0; j < n_dim; ++j) {
      if (!std::isfinite(p[j])) return -1;
      cell += axis_cell(j, p[j]) * stride;
      stride *= count[j];
    }
    return cell;
  }
  // The cell of p whose list holds its candidates, or -1 when p is not
  // finite or its cell is crowded.
  Index list_of(const Real* p) const {
    const Index cell = cell_of(p);
    return cell < 0 || crowded[cell] ? -1 : cell;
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

// The points (n_eval x n_dim, column-major, n_dim = grid.n_dim) ordered by
// the cell of `grid` that holds them, cells in element order and the points
// of a cell in their given order, points that are not finite last: the
// points that share a list then come one after another. scratch holds
// list_order_scratch() integers.
Index list_order_scratch(const BallGrid& grid, Index n_eval);
void list_order(const BallGrid& grid, Index n_eval, const Real* points, Int* order, Int* scratch);

// How one evaluation call finds the candidates of its points.
enum class CandidateSource {
  kTree,       // the evaluation index's tree
  kFitLists,   // the cell lists kept with the fit
  kGivenGrid,  // the grid that a whole prediction made for its chunks
  kPointGrid,  // a grid over this call's points, built for it (the tree when none serves)
};

struct EvaluationPlan {
  CandidateSource source = CandidateSource::kTree;
  bool reorder = false;  // the points taken in a spatially coherent order
};

// Points from which a prediction pays for a ball grid over its points
// (with at least a quarter as many points as nodes), and from which taking
// them in a spatially coherent order pays.
constexpr Index kPointGridMinimum = 4096;
constexpr Index kReorderMinimum = 4096;

inline bool point_grid_pays(Index n_nodes, Index n_eval) {
  return n_eval >= kPointGridMinimum && n_eval >= n_nodes / 4;
}

// Whether a whole prediction of n_eval points makes an index for its chunks
// (their order, and a grid over the points unless the fit keeps lists).
inline bool prediction_index_pays(Index n_nodes, Index n_eval, bool fit_lists) {
  return fit_lists || point_grid_pays(n_nodes, n_eval);
}

// The plan of one call on n_eval points of a fit of n_nodes nodes.
// fit_lists: the fit keeps cell lists; chunk: the points are a chunk of a
// prediction that made an index for them (and come in its order);
// chunk_grid: that index holds a grid of its own.
inline EvaluationPlan plan_evaluation(Index n_nodes, Index n_eval, bool fit_lists, bool chunk,
                                      bool chunk_grid) {
  EvaluationPlan plan;
  plan.reorder = !chunk && n_eval >= kReorderMinimum;
  if (chunk && (!fit_lists || chunk_grid)) {
    plan.source = CandidateSource::kGivenGrid;
  } else if (fit_lists) {
    plan.source = CandidateSource::kFitLists;
  } else if (point_grid_pays(n_nodes, n_eval)) {
    plan.source = CandidateSource::kPointGrid;
  }
  return plan;
}

// Room for the candidates of one point: a few thousand serve all but
// extreme node sets, for which the evaluation runs again with room for
// every node (full_candidate_room()).
inline Index first_candidate_room(Index n_nodes) { return n_nodes < 4096 ? n_nodes : 4096; }
inline Index full_candidate_room(Index n_nodes) { return n_nodes; }

// The spatially coherent order of the points (n_eval x n_dim) for a fit
// whose cell grid starts at grid_min with n_cell cells of cell_size along
// each axis: by the cells of `grid` when not null (list_order()), else by
// point_order() over the box of the fit's cell grid. scratch holds
// order_points_scratch() integers.
Index order_points_scratch(const BallGrid* grid, Index n_eval);
void order_points(Index n_dim, const Real* grid_min, const Real* cell_size, Index n_cell,
                  const BallGrid* grid, Index n_eval, const Real* points, Int* order,
                  Int* scratch);

// Asks for the memory at p to be brought near the processor.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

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

// The entries of a cell list (len positions among n_nodes nodes) whose
// radius (squared: radius_sq) holds p or whose node p is, written in list
// order to out (len entries of room), for nodes whose d = 2 or 3
// coordinates lie in the columns col[0..d) and whose squared distance to p
// is the sum, left to right, of the squared coordinate differences p[j] -
// col[j][k]; check is set when one of them lies at a squared distance of at
// least edge_sq. -1 when an entry is not a position. On the processor's
// vector unit where it has one.
Index scan_columns(const Int* entries, Index len, Index n_nodes, Index d, const Real* const* col,
                   const Real* radius_sq, const Real* p, Real edge_sq, Int* out, bool& check);

// The entries of a cell list (len node positions) whose radius holds p or
// whose node p is, written in list order to out; check is set when one of
// them has a squared distance of at least edge_sq. -1 when an entry is not
// one of the n_nodes positions. A family may offer its own scan_list()
// with this contract (a faster one giving the same candidates).
template <class Family, class = void>
struct HasListScan : std::false_type {};
template <class Family>
struct HasListScan<Family, decltype(void(std::declval<const Family&>().scan_list(
                               nullptr, Index{}, Index{}, nullptr, Real{}, nullptr,
                               std::declval<bool&>())))> : std::true_type {};

template <class Family>
Index scan_list(const Family& fam, const Int* entries, Index len, Index n_nodes, const Real* p,
                Real edge_sq, Int* out, bool& check) {
  if constexpr (HasListScan<Family>::value) {
    return fam.scan_list(entries, len, n_nodes, p, edge_sq, out, check);
  } else {
    Index taken = 0;
    for (Index e = 0; e < len; ++e) {
      const Int k = entries[e];
      if (static_cast<std::uint32_t>(k) >= static_cast<std::uint64_t>(n_nodes)) return -1;
      const Real ds = fam.dist_sq(k, p);
      const bool take = (ds < fam.radius_sq(k)) | (ds == 0.0);
      check |= take & !(ds < edge_sq);
      out[taken] = k;
      taken += static_cast<Index>(take);
    }
    return taken;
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
// list takes its candidates from that list (scan_list()) instead of the
// tree. With range (n_eval x 2) not null, row i receives the smallest and
// largest of range_data (per node) over point i's blended candidates.
// The number of coordinates of a family that states it where it is
// compiled (a static member kDim), else 0.
template <class Family, class = void>
struct FixedDim : std::integral_constant<Index, 0> {};
template <class Family>
struct FixedDim<Family, decltype(void(Family::kDim))>
    : std::integral_constant<Index, Family::kDim> {};

template <class Family>
bool evaluate_points(const Family& fam, const CoverTree& tree, const BallGrid* grid,
                     Index n_eval, const Real* points, const Int* order, const Int* rank,
                     bool gradient, Index width, Real* out, int* covered, Index capacity,
                     std::uint64_t* keys, Int* candidates, const Real* range_data = nullptr,
                     Real* range = nullptr) {
  constexpr Index kDim = FixedDim<Family>::value;
  const Index d = kDim > 0 ? kDim : fam.dim();
  const Index n_nodes = tree.n;
  const Real r_max = fam.radius_max();
  auto point_at = [&](Index step) { return order ? static_cast<Index>(order[step]) : step; };
  // A point, and how near to the edge of the routine's walk a candidate may
  // lie before it must be checked against the walk's cells.
  struct Frame {
    Index i;
    Real p[kMaxPreparedDim];
    Real edge[kMaxPreparedDim];
    Real edge_sq;
  };
  auto frame_of = [&](Index i, Frame& fr) {
    fr.i = i;
    for (Index j = 0; j < d; ++j) {
      fr.p[j] = points[i + j * n_eval];
      // Nodes nearer than this along axis j lie in the cells the routine
      // walks: the rounding of the walk's cell bounds is far below it.
      const Real slack = 1e-7 * (r_max + std::fabs(fr.p[j]) + std::fabs(fam.grid_min(j)) +
                                 fam.cell_size(j) * static_cast<Real>(fam.n_cell()));
      fr.edge[j] = r_max - slack;
    }
    // A node within edge[j] along every axis j is within the walk. Every
    // family forms the squared distance as a sum of rounded squares of the
    // coordinate differences, so |difference j| > edge[j] >= 0 gives a
    // squared distance of at least the rounded edge[j]^2: below the
    // smallest of them no coordinate needs the test.
    fr.edge_sq = fr.edge[0] * fr.edge[0];
    for (Index j = 0; j < d; ++j) {
      const Real e2 = fr.edge[j] * fr.edge[j];
      fr.edge_sq = e2 < fr.edge_sq ? e2 : fr.edge_sq;
      if (!(fr.edge[j] >= 0.0)) fr.edge_sq = -1.0;
    }
  };
  // Keeps, of the count candidates in list, those that the routine's walk
  // reaches (all but some near its edge); returns how many.
  auto within_walk = [&](const Frame& fr, Int* list, Index count) {
    Index kept = 0;
    for (Index c = 0; c < count; ++c) {
      const Int k = list[c];
      bool near_edge = false;
      for (Index j = 0; j < d; ++j) near_edge |= !(std::fabs(fr.p[j] - fam.coord(k, j)) <= fr.edge[j]);
      if (near_edge && !fam.walked(k, fr.p)) continue;
      list[kept++] = k;
    }
    return kept;
  };
  Real result[kMaxPreparedDim + 1];
  auto finish = [&](const Frame& fr, const Int* list, Index count) {
    const Index i = fr.i;
    if (range) candidate_range(range_data, list, count, range + i, range + i + n_eval);
    const bool cov = fam.blend(list, count, fr.p, gradient, result);
    for (Index c = 0; c < width; ++c) out[i + c * n_eval] = result[c];
    covered[i] = cov ? 1 : 0;
  };
  // The tree's candidates of one point in rank order; false when they
  // exceed the room. Every candidate is written and kept when its radius
  // holds p (or p is the node), without a branch on the test; a key is the
  // node's rank above its position.
  auto from_tree = [&](const Frame& fr) {
    Index count = 0;
    for_leaf_nodes_at<kDim>(tree, fr.p, [&](Index k) {
      const Real ds = fam.dist_sq(k, fr.p);
      if (count < capacity) {
        keys[count] = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(rank[k])) << 32) |
                      static_cast<std::uint64_t>(k);
      }
      count += static_cast<Index>((ds < fam.radius_sq(k)) | (ds == 0.0));
    });
    if (count > capacity) return false;
    // Those near the edge of the routine's walk must lie in its cells.
    Index kept = 0;
    for (Index c = 0; c < count; ++c) {
      const Index k = static_cast<Index>(keys[c] & 0xffffffffu);
      bool near_edge = false;
      for (Index j = 0; j < d; ++j) near_edge |= !(std::fabs(fr.p[j] - fam.coord(k, j)) <= fr.edge[j]);
      if (near_edge && !fam.walked(k, fr.p)) continue;
      keys[kept++] = keys[c];
    }
    count = kept;
    sort_keys(keys, count);
    for (Index c = 0; c < count; ++c) candidates[c] = static_cast<Int>(keys[c] & 0xffffffffu);
    finish(fr, candidates, count);
    return true;
  };

  constexpr Index kAhead = 16;  // points whose coordinates are fetched ahead
  Frame fr;
  for (Index step = 0; step < n_eval; ++step) {
    if (step + kAhead < n_eval) {
      const Index ahead = point_at(step + kAhead);
      for (Index j = 0; j < d; ++j) prefetch(points + ahead + j * n_eval);
    }
    frame_of(point_at(step), fr);
    const Index cell = grid ? grid->list_of(fr.p) : -1;
    Int begin = 0, end = 0;
    if (cell >= 0) {
      begin = grid->start[cell];
      end = grid->start[cell + 1];
    }
    // A list out of bounds (an index not made for these nodes), or longer
    // than the room, leaves the point to the tree.
    Index count = -1;
    bool check = false;
    if (cell >= 0 && begin >= 0 && begin <= end && end <= grid->n_entries &&
        end - begin <= capacity) {
      // The list is in rank order: its covering nodes are the candidates
      // as they stand, those near the edge of the routine's walk kept only
      // when they lie in its cells (tested afterwards, when some covering
      // node lies that far out: rarely). -1: an entry names no node.
      count = scan_list(fam, grid->nodes + begin, end - begin, n_nodes, fr.p, fr.edge_sq,
                        candidates, check);
    }
    if (count < 0) {
      if (!from_tree(fr)) return false;
      continue;
    }
    if (check) count = within_walk(fr, candidates, count);
    finish(fr, candidates, count);
  }
  return true;
}

// Buffers of evaluate_planned(): candidates and keys hold `room` entries
// each; point_seq (n_eval) and order_scratch (order_points_scratch())
// serve a plan that reorders the points.
struct EvaluationScratch {
  Index room = 0;
  Int* candidates = nullptr;
  std::uint64_t* keys = nullptr;
  Int* point_seq = nullptr;
  Int* order_scratch = nullptr;
};

// One call of a prediction as `plan` says: the points ordered when it
// reorders them, evaluate_points() (with the ranges when range is not
// null), then with `grow` grow_uncovered() (grown: n_eval flags). grid:
// the plan's grid, null for the tree. False when some point has more
// candidates than scratch.room, the results then incomplete: call again
// with full_candidate_room().
template <class Family>
bool evaluate_planned(const Family& fam, const CoverTree& tree, const BallGrid* grid,
                      const EvaluationPlan& plan, Index n_eval, const Real* points,
                      const Int* rank, const Real* f, bool gradient, Index width, Real* out,
                      int* covered, Real* range, bool grow, int* grown,
                      const EvaluationScratch& scratch) {
  const Index d = fam.dim();
  if (plan.reorder) {
    Real gmin[kMaxPreparedDim], size[kMaxPreparedDim];
    for (Index j = 0; j < d; ++j) {
      gmin[j] = fam.grid_min(j);
      size[j] = fam.cell_size(j);
    }
    order_points(d, gmin, size, fam.n_cell(), grid, n_eval, points, scratch.point_seq,
                 scratch.order_scratch);
  }
  const bool complete =
      evaluate_points(fam, tree, grid, n_eval, points, plan.reorder ? scratch.point_seq : nullptr,
                      rank, gradient, width, out, covered, scratch.room, scratch.keys,
                      scratch.candidates, f, range);
  if (complete && grow) {
    grow_uncovered(fam, tree, rank, f, n_eval, points, gradient, width, out, covered, grown,
                   range);
  }
  return complete;
}

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_PREPARED_H
