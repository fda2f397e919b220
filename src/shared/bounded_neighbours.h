// Neighbours of one query point in order of distance for a whole search
// sequence, from one walk over the cells near the point that stops at the
// distance of the `wanted`-th nearest node; the fast path of the gathered
// searches of the trivariate and m-dimensional families.
//
// The walk goes out in passes of growing reach: pass p visits the cells
// whose lower distance bound lies in (reach_{p-1}, reach_p], so that the
// nearest cells come first. A max-heap of the `wanted` smallest squared
// distances met gives a bound T; a cell that cannot come within T is
// passed over, and the walk ends once no cell left can. Every unmarked node
// with squared distance at most the final T is then held. Sorted by
// squared distance and, on ties, by the order in which the family's search
// visits them (ring around the start cell, cell with the last axis
// slowest, place in the cell's list; see shared/gathered_neighbours.h),
// they are what the search returns call after call: each is the nearest
// unmarked node, the earliest visited on ties, and the search meets it
// whenever it lies in the box of cells within its own distance (the box
// grows with the radius, so it lies inside the box the search scans from
// its first unmarked node). That is checked for every answer.
//
// A sequence of queries (the nodes of a fit in turn) may carry a hint: the
// squared bound of the previous query. The first walk then goes out in one
// pass to a little beyond it and holds nothing farther; when that finds
// `wanted` nodes within it, the answers are those of the passes (the same
// nodes, the same order), otherwise the passes start afresh. The hint is
// left with this query's bound.
//
// Whatever falls outside these cases goes to shared::GatheredNeighbours,
// started afresh from the marks as they stand: more nodes held than the
// storage takes, a NaN distance, an answer outside its own box, more calls
// than the storage can answer.
#ifndef TAVIK_SHARED_BOUNDED_NEIGHBOURS_H
#define TAVIK_SHARED_BOUNDED_NEIGHBOURS_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "boundary/conventions.h"
#include "shared/gathered_neighbours.h"
#include "shared/reach.h"

namespace tavik::shared {

template <class Space, int kMaxAxes>
class BoundedNeighbours {
 public:
  using Nearest = typename Space::Nearest;

  // Nodes held at most, and the largest `wanted` of the heap.
  static constexpr Index kHeld = 1024;
  static constexpr Index kMostWanted = 256;

  // `wanted` is the number of calls expected; `hint`, when given, the
  // squared bound of the previous query (0: none), updated to this one's.
  BoundedNeighbours(const Space& space, Index wanted, Real* hint = nullptr)
      : space_(space), fallback_(space, wanted),
        fallen_back_(!space.usable() || space.axes() > kMaxAxes), hint_(hint) {
    wanted_ = std::min(std::max<Index>(wanted, 1), kMostWanted);
    for (Index j = 0; j < space_.axes() && !fallen_back_; ++j) {
      axis_[j] = AxisReach(space_.delta(j), space_.size(j), space_.n_cell(), 0.0);
    }
  }
  BoundedNeighbours(const BoundedNeighbours&) = delete;
  BoundedNeighbours& operator=(const BoundedNeighbours&) = delete;

  // Same result and the same mark as the family's search from the point
  // with the marks as they stand now, provided marks changed since the
  // first call only through this object.
  Nearest next() {
    if (fallen_back_) return fallback_.next();
    for (;;) {
      while (head_ < count_ && marked(node_[order_[head_].entry])) ++head_;
      if (head_ < count_) break;
      if (gathered_ && all_held_) return Nearest{0, 0.0};  // every node is marked
      if (gathered_) {  // more calls than expected: the next nodes, twice as many
        if (wanted_ >= kMostWanted) return fall_back();
        wanted_ = std::min(2 * wanted_, kMostWanted);
      }
      if (!gather()) return fall_back();
    }
    const Index e = order_[head_].entry;
    const Real d2 = order_[head_].dist_sq;
    if (!in_own_box(key_[e], d2)) return fall_back();
    ++head_;
    const Int node = node_[e];
    Int* links = space_.links();
    links[node - 1] = -links[node - 1];
    return Nearest{node, d2};
  }

 private:
  struct Ranked {
    Real dist_sq;
    Int entry;
  };

  static constexpr Real kInfinity = std::numeric_limits<Real>::infinity();

  bool marked(Int node) const { return space_.links()[node - 1] < 0; }

  Nearest fall_back() {
    fallen_back_ = true;
    return fallback_.next();
  }

  Real bound() const { return heap_size_ == wanted_ ? heap_[0] : cap_sq_; }

  // Whether cells at squared distance at least gap_sq can be passed over.
  bool beyond(Real gap_sq) const { return gap_sq * (1.0 - 1e-9) > bound(); }

  // Holds the unmarked nodes within the final bound, in answer order; false
  // when they do not fit in the storage or a distance is NaN.
  bool gather() {
    const bool first = !gathered_;
    gathered_ = true;
    bits_ = cell_key_bits(space_.n_cell());
    stride_[0] = 1;
    for (Index j = 1; j < space_.axes(); ++j) stride_[j] = stride_[j - 1] * space_.n_cell();
    count_ = head_ = 0;
    failed_ = false;
    if (!(first && hint_ != nullptr && hinted_walk()) && !passes()) return false;
    if (first && hint_ != nullptr) *hint_ = heap_size_ == wanted_ ? heap_[0] : 0.0;
    // With the heap short of `wanted`, no cell was passed over.
    all_held_ = heap_size_ < wanted_;
    const Real t = bound();
    for (Index e = 0; e < size_; ++e) {
      if (dist_sq_[e] <= t) order_[count_++] = {dist_sq_[e], static_cast<Int>(e)};
    }
    std::sort(order_, order_ + count_, [this](const Ranked& a, const Ranked& b) {
      if (a.dist_sq != b.dist_sq) return a.dist_sq < b.dist_sq;
      return visited_before(a.entry, b.entry);
    });
    return true;
  }

  // Visits every cell that can come within the box of the given reach.
  void walk_box(Real reach) {
    const Index m = space_.axes();
    for (Index j = 0; j < m; ++j) {
      // The end cells are open towards the outside (no gap from a point
      // beyond them), so the box never misses them.
      const CellRange r = axis_[j].cells(reach);
      lo_[j] = std::min(r.lo, space_.n_cell());
      hi_[j] = std::max<Index>(r.hi, 1);
    }
    if (m == 1) {
      line(0, 0, 0.0);
    } else {
      walk(m - 1, 0, 0, 0.0);
    }
  }

  // One pass to a little beyond the hint, holding nothing farther: true
  // when it holds `wanted` nodes within it, so that every node nearer than
  // the `wanted`-th was met and no other cell can hold one.
  bool hinted_walk() {
    const Real cap_sq = *hint_ * 1.21;
    if (!(cap_sq > 0.0) || !std::isfinite(cap_sq)) return false;
    size_ = heap_size_ = 0;
    cap_sq_ = cap_sq;
    inner_sq_ = -1.0;
    outer_sq_ = cap_sq;
    walk_box(std::sqrt(cap_sq));
    cap_sq_ = kInfinity;
    return !failed_ && heap_size_ == wanted_ && cap_sq * (1.0 - 1e-9) > heap_[0];
  }

  // The walk in passes of growing reach; false when it is left to the
  // fallback.
  bool passes() {
    size_ = heap_size_ = 0;
    failed_ = false;
    const Index m = space_.axes();
    Real step = space_.size(0);
    for (Index j = 1; j < m; ++j) step = std::min(step, space_.size(j));
    step *= 0.5;
    Real reach = 0.0;
    for (Index pass = 1;; ++pass) {
      inner_sq_ = (pass == 1) ? -1.0 : reach * reach;
      reach = (pass <= 8) ? step * static_cast<Real>(pass) : 2.0 * reach;
      outer_sq_ = reach * reach;
      // A reach that no longer grows (cells too small to halve, or squares
      // that round together) would never finish: left to the fallback.
      if (!(outer_sq_ > inner_sq_) || !(outer_sq_ > 0.0)) return false;
      deferred_ = false;
      walk_box(reach);
      if (failed_) return false;
      bool whole_grid = true;
      for (Index j = 0; j < m; ++j) {
        if (lo_[j] > 1 || hi_[j] < space_.n_cell()) whole_grid = false;
      }
      // Every cell not visited yet lies beyond the reach.
      if (heap_size_ == wanted_ && outer_sq_ * (1.0 - 1e-9) > heap_[0]) break;
      if (whole_grid && !deferred_) break;  // every cell visited or passed over
      if (!std::isfinite(outer_sq_)) return false;
    }
    return true;
  }

  // Axes j .. 1 of the pass's box, last axis slowest; then lines along
  // axis 0. Cells beyond the reach wait for a later pass.
  void walk(Index j, Index base, Index key, Real partial) {
    for (Index v = lo_[j]; v <= hi_[j] && !failed_; ++v) {
      const Real g = axis_[j].gap(v);
      const Real sum = partial + g * g;
      if (sum > outer_sq_) {
        deferred_ = true;
        continue;
      }
      if (beyond(sum)) continue;
      const Index b = base + (v - 1) * stride_[j];
      const Index k = key + ((v - 1) << (bits_ * j));
      if (j == 1) {
        line(b, k, sum);
      } else {
        walk(j - 1, b, k, sum);
      }
    }
  }

  void line(Index base, Index key, Real partial) {
    for (Index i = lo_[0]; i <= hi_[0] && !failed_; ++i) {
      const Real g = axis_[0].gap(i);
      const Real sum = partial + g * g;
      if (sum > outer_sq_) {
        deferred_ = true;
        continue;
      }
      if (sum <= inner_sq_ || beyond(sum)) continue;  // visited before, or too far
      cell(base + (i - 1), key + (i - 1));
    }
  }

  void cell(Index element, Index key) {
    Int node = space_.head(element);
    if (node <= 0) return;
    const Int* links = space_.links();
    for (Int position = 0;; ++position) {
      const Int t = links[node - 1];
      if (t >= 0) {
        const Real d2 = space_.dist_sq(node);
        if (d2 <= bound()) {
          if (size_ == kHeld) {
            failed_ = true;
            return;
          }
          dist_sq_[size_] = d2;
          node_[size_] = node;
          key_[size_] = key;
          position_[size_] = position;
          ++size_;
          push(d2);
        } else if (std::isnan(d2)) {  // no order to sort by; left to the search
          failed_ = true;
          return;
        }
      }
      const Int following = t < 0 ? -t : t;
      if (following == node || following < 1) return;
      node = following;
    }
  }

  // Keeps the `wanted` smallest squared distances met in the max-heap.
  void push(Real d2) {
    if (heap_size_ < wanted_) {
      Index c = heap_size_++;
      while (c > 0) {
        const Index p = (c - 1) / 2;
        if (!(heap_[p] < d2)) break;
        heap_[c] = heap_[p];
        c = p;
      }
      heap_[c] = d2;
      return;
    }
    if (!(d2 < heap_[0])) return;
    Index c = 0;
    for (;;) {
      Index child = 2 * c + 1;
      if (child >= heap_size_) break;
      if (child + 1 < heap_size_ && heap_[child] < heap_[child + 1]) ++child;
      if (!(d2 < heap_[child])) break;
      heap_[c] = heap_[child];
      c = child;
    }
    heap_[c] = d2;
  }

  // Ring around the start cell, and cell element (first axis fastest), of
  // a cell key.
  Index ring_of(Index key) const {
    const Index mask = (Index{1} << bits_) - 1;
    Index ring = 0;
    for (Index j = 0; j < space_.axes(); ++j) {
      const Index v = ((key >> (bits_ * j)) & mask) + 1;
      const Index s = space_.start(j);
      ring = std::max(ring, v > s ? v - s : s - v);
    }
    return ring;
  }

  Index element_of(Index key) const {
    const Index mask = (Index{1} << bits_) - 1;
    Index element = 0;
    for (Index j = space_.axes() - 1; j >= 0; --j) {
      element = element * space_.n_cell() + ((key >> (bits_ * j)) & mask);
    }
    return element;
  }

  // Whether the search visits held entry a before entry b: by ring, then
  // by cell (last axis slowest), then along the cell's list.
  bool visited_before(Int a, Int b) const {
    if (key_[a] == key_[b]) return position_[a] < position_[b];
    const Index ra = ring_of(key_[a]);
    const Index rb = ring_of(key_[b]);
    if (ra != rb) return ra < rb;
    return element_of(key_[a]) < element_of(key_[b]);
  }

  // Whether the cell `key` lies in the box of cells the search scans from
  // a first unmarked node at squared distance d2. Answers come by rising
  // distance and boxes grow with it: a cell inside the box of an earlier
  // answer lies inside this one's too.
  bool in_own_box(Index key, Real d2) {
    if (inside_box(key)) return true;
    if (!(d2 > box_dist_sq_)) return false;
    space_.box(std::sqrt(d2), box_lo_, box_hi_);
    box_dist_sq_ = d2;
    return inside_box(key);
  }

  bool inside_box(Index key) const {
    const Index mask = (Index{1} << bits_) - 1;
    for (Index j = 0; j < space_.axes(); ++j) {
      const Index v = ((key >> (bits_ * j)) & mask) + 1;
      if (v < box_lo_[j] || v > box_hi_[j]) return false;
    }
    return true;
  }

  Space space_;
  GatheredNeighbours<Space, kMaxAxes> fallback_;
  bool fallen_back_ = false;
  bool gathered_ = false;
  bool all_held_ = false;
  bool failed_ = false;
  Real* hint_ = nullptr;
  Index wanted_ = 1;
  Index bits_ = 1;  // bits per axis of a cell key
  AxisReach axis_[kMaxAxes];
  // The box of the last answer checked, and its squared distance.
  Real box_dist_sq_ = -1.0;
  Index box_lo_[kMaxAxes] = {};
  Index box_hi_[kMaxAxes] = {};
  // The pass being walked: the squared reach before it and now.
  Index stride_[kMaxAxes] = {};  // of a cell element per axis
  Index lo_[kMaxAxes] = {};  // the pass's box
  Index hi_[kMaxAxes] = {};
  Real inner_sq_ = -1.0;
  Real outer_sq_ = 0.0;
  Real cap_sq_ = kInfinity;  // nothing farther is held
  bool deferred_ = false;
  // Held nodes in visiting order; the answers are order_[head_..count_).
  Index size_ = 0;
  Index count_ = 0;
  Index head_ = 0;
  Index heap_size_ = 0;
  Real heap_[kMostWanted];
  Real dist_sq_[kHeld];
  Int node_[kHeld];
  Index key_[kHeld];  // cell, bits_ bits per axis (cell - 1)
  Int position_[kHeld];
  Ranked order_[kHeld];
};

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_BOUNDED_NEIGHBOURS_H
