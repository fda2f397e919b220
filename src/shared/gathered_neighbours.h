// Neighbours of one query point in order of distance, gathered from a
// uniform cell grid once for a whole search sequence; shared by the
// gathered searches of the three scattered-data families.
//
// A search sequence calls the family's nearest-unmarked-node search again
// and again from one point; each call walks rings (shells) of cells around
// the point's start cell: ring L holds the cells of the cube of half-width
// L with some coordinate on its boundary, visited with the first axis
// fastest, each cell's list in order. GatheredNeighbours returns call after
// call the node and squared distance such a call would return, and marks it
// the same way, from one walk over the rings.
//
// What one call of the search returns, given the marks: let F be the first
// unmarked node in visiting order and B the box of cells within sqrt(d2(F))
// of the point (as the search computes it). The call keeps the first node
// met with the smallest squared distance among F, the rest of F's cell and
// the unmarked nodes of the cells of B.
//
// Fixed storage, whatever the number of nodes in a cell:
//   - the prefix: the first unmarked nodes in visiting order, one more than
//     the calls expected, which give F;
//   - the held set: every gathered node with squared distance at most
//     keep_max (infinite at first). When it fills (and in three and more
//     dimensions after each ring), only the `wanted` nearest and those
//     tied with the farthest of them stay, and keep_max drops to their
//     largest distance; from then on a node or a cell that cannot come
//     within keep_max is passed over.
// The nearest held node of F's cell and B (by squared distance, then
// visiting order) is the answer once no node beyond the rings gathered can
// be as near; every node not held is farther. Should the calls outrun what
// is held, the walk starts over keeping twice as many; past the largest
// storage, and where rounding leaves F's own cell outside B, every further
// call goes to the family's search itself.
//
// The family describes its grid through a Space:
//   using Nearest;                        {node, dist_sq} as its search returns
//   bool usable() const;                  false: every call goes to the search
//                                         (where it gives up at once, or the
//                                         point has no finite offset)
//   Index axes() const, n_cell() const;
//   Index start(j) const;                 start cell on axis j (1-based)
//   Real delta(j) const, size(j) const;   offset of the point from the grid
//                                         corner, cell size, on axis j
//   Int head(Index element) const;        cell_head of a cell (first axis fastest)
//   Int* links() const;                   node_next, negated while marked
//   Real dist_sq(Int node) const;         as the search computes it
//   void prefetch(Int node) const;        hint: dist_sq and links of node soon
//   void box(Real r, Index* lo, Index* hi) const;  B for radius r
//   Nearest search() const;               the family's plain search
// Held cells are kept as keys with bits_ bits per axis (cell - 1), which
// fit in 64 bits since the grid has at most 2^31 - 1 cells.
#ifndef TAVIK_SHARED_GATHERED_NEIGHBOURS_H
#define TAVIK_SHARED_GATHERED_NEIGHBOURS_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "boundary/conventions.h"
#include "shared/reach.h"

namespace tavik::shared {

template <class Space, int kMaxAxes>
class GatheredNeighbours {
 public:
  using Nearest = typename Space::Nearest;

  // Nodes held at most, and the most calls the prefix can answer.
  static constexpr Index kHeld = 512;
  static constexpr Index kPrefix = 128;
  static constexpr Index kMostWanted = kPrefix - 1;

  // `wanted` is the number of calls expected.
  GatheredNeighbours(const Space& space, Index wanted)
      : space_(space), handed_over_(!space.usable() || space.axes() > kMaxAxes) {
    bits_ = cell_key_bits(space.n_cell());
    restart(std::min(std::max<Index>(wanted, 1), kMostWanted));
  }
  GatheredNeighbours(const GatheredNeighbours&) = delete;
  GatheredNeighbours& operator=(const GatheredNeighbours&) = delete;

  // Same result and the same mark as the family's search from the point
  // with the marks as they stand now, provided marks changed since the
  // first call only through this object.
  Nearest next() {
    if (handed_over_) return space_.search();
    for (;;) {
      while (prefix_head_ < prefix_size_ && marked(prefix_node_[prefix_head_])) ++prefix_head_;
      if (prefix_head_ == prefix_size_) {
        if (prefix_size_ == prefix_cap_) {  // F lies beyond the prefix
          if (!restart(2 * wanted_)) return hand_over();
          continue;
        }
        if (covers_grid()) return Nearest{0, 0.0};  // every node is marked
        if (!grow()) return hand_over();
        continue;
      }
      const Index m = space_.axes();
      const Index f_cell = prefix_cell_[prefix_head_];
      if (box_of_ != prefix_head_) {  // F changed: its box
        box_of_ = prefix_head_;
        space_.box(std::sqrt(prefix_dist_sq_[box_of_]), box_lo_, box_hi_);
        // Rounding can leave F's own cell outside its box; the search then
        // goes on along F's line outside the box, which is left to the search.
        if (!in_box(f_cell, box_lo_, box_hi_, m)) return hand_over();
      }
      const Index e = nearest_held(f_cell, box_lo_, box_hi_, m);
      if (e < 0) {  // the answer may be a node let go
        if (!restart(2 * wanted_)) return hand_over();
        continue;
      }
      if (covers_grid() || dist_sq_[e] <= outside_sq_) {
        const Int node = node_[e];
        Int* links = space_.links();
        links[node - 1] = -links[node - 1];
        return Nearest{node, dist_sq_[e]};
      }
      if (!grow()) return hand_over();
    }
  }

  bool handed_over() const { return handed_over_; }

 private:
  bool marked(Int node) const { return space_.links()[node - 1] < 0; }

  bool in_box(Index key, const Index* lo, const Index* hi, Index m) const {
    const Index mask = (Index{1} << bits_) - 1;
    for (Index j = 0; j < m; ++j) {
      const Index v = ((key >> (bits_ * j)) & mask) + 1;
      if (v < lo[j] || v > hi[j]) return false;
    }
    return true;
  }

  Nearest hand_over() {
    handed_over_ = true;
    return space_.search();
  }

  // Forgets everything gathered and prepares to keep `wanted` nodes; false
  // when that is more than the storage allows.
  bool restart(Index wanted) {
    if (wanted > kMostWanted) {
      if (wanted_ >= kMostWanted) return false;
      wanted = kMostWanted;
    }
    wanted_ = wanted;
    prefix_cap_ = wanted + 1;
    trim_at_ = std::min(kHeld, std::max<Index>(4 * wanted, 32));
    rings_ = -1;
    size_ = sorted_ = sorted_head_ = 0;
    prefix_size_ = prefix_head_ = 0;
    box_of_ = -1;
    keep_max_ = std::numeric_limits<Real>::infinity();
    outside_sq_ = -1.0;
    return true;
  }

  bool covers_grid() const {
    const Index n = space_.n_cell();
    for (Index j = 0; j < space_.axes(); ++j) {
      const Index s = space_.start(j);
      if (rings_ < s - 1 || rings_ < n - s) return false;
    }
    return true;
  }

  // Lower bound of the squared distance to any node outside the rings
  // gathered (negative when there is none to give).
  Real outside_bound_sq() const {
    Real gap = std::numeric_limits<Real>::infinity();
    for (Index j = 0; j < space_.axes(); ++j) {
      gap = std::min(gap, gap_outside_rings(space_.delta(j), space_.size(j),
                                                    space_.n_cell(), space_.start(j), rings_));
    }
    return squared_gap_bound(gap);
  }

  // Lower bound of the distance along axis j to any node of cell v.
  Real axis_gap(Index j, Index v) const { return axis_[j].gap(v); }

  // Adds ring rings_ + 1 in visiting order; false when a distance is NaN.
  bool grow() {
    const Index m = space_.axes();
    const Index n = space_.n_cell();
    ring_ = rings_ + 1;
    if (rings_ < 0) {
      for (Index j = 0; j < m; ++j) {
        axis_[j] = AxisReach(space_.delta(j), space_.size(j), n, 0.0);
      }
    }
    for (Index j = 0; j < m; ++j) {
      lo_[j] = std::max<Index>(space_.start(j) - ring_, 1);
      hi_[j] = std::min<Index>(space_.start(j) + ring_, n);
    }
    old_size_ = size_;
    trimmed_now_ = false;
    nan_ = false;
    if (m == 1) {
      line(0, 0, 0.0, false);
    } else {
      walk(m - 1, 0, 0, 0.0, false);
    }
    if (nan_) return false;
    // Before the next ring, in three and more dimensions (where a ring has
    // many cells): only the nodes that can still be answers, so that the
    // next ring is walked against the tightest bound.
    if (m > 2 && size_ > wanted_ && prefix_size_ == prefix_cap_) trim();
    rings_ = ring_;
    outside_sq_ = outside_bound_sq();
    if (trimmed_now_) {
      for (Index e = 0; e < size_; ++e) order_[e] = {dist_sq_[e], static_cast<Int>(e)};
      sorted_ = sorted_head_ = 0;
    } else {
      sorted_ = still_sorted(old_size_);
      if (sorted_head_ > sorted_) sorted_head_ = sorted_;
    }
    return true;
  }

  // Whether cells at squared distance at least `gap_sq` can be passed over.
  bool beyond(Real gap_sq) const {
    return prefix_size_ == prefix_cap_ && gap_sq * (1.0 - 1e-9) > keep_max_;
  }

  // Axes j .. 1 of the ring, last axis slowest; then lines along axis 0.
  void walk(Index j, Index base, Index key, Real partial, bool face) {
    Index stride = 1;
    for (Index a = 0; a < j; ++a) stride *= space_.n_cell();
    const Index s = space_.start(j);
    for (Index v = lo_[j]; v <= hi_[j] && !nan_; ++v) {
      const Real g = axis_gap(j, v);
      const Real sum = partial + g * g;
      if (beyond(sum)) continue;
      const bool on_face = face || v == s - ring_ || v == s + ring_;
      const Index b = base + (v - 1) * stride;
      const Index k = key + ((v - 1) << (bits_ * j));
      if (j == 1) {
        line(b, k, sum, on_face);
      } else {
        walk(j - 1, b, k, sum, on_face);
      }
    }
  }

  // One line along axis 0: whole on a face of the ring, else its two ends.
  void line(Index base, Index key, Real partial, bool face) {
    const Index s = space_.start(0);
    if (face) {
      // The lists' first nodes are requested from memory together.
      for (Index i = lo_[0]; i <= hi_[0]; ++i) {
        const Int h = space_.head(base + (i - 1));
        if (h > 0) space_.prefetch(h);
      }
      for (Index i = lo_[0]; i <= hi_[0] && !nan_; ++i) cell(base, key, i, partial);
      return;
    }
    if (s - ring_ >= 1) cell(base, key, s - ring_, partial);
    if (ring_ > 0 && s + ring_ <= space_.n_cell() && !nan_) cell(base, key, s + ring_, partial);
  }

  void cell(Index base, Index key, Index i, Real partial) {
    const Real g = axis_gap(0, i);
    if (beyond(partial + g * g)) return;
    const Index element = base + (i - 1);
    const Index cell_key = key + (i - 1);
    Int node = space_.head(element);
    if (node <= 0) return;
    const Int* links = space_.links();
    // The prefix fills before the held set is first trimmed, so a node
    // beyond keep_max never belongs to the prefix.
    Real keep = keep_max_;
    Index size = size_;
    for (;;) {
      const Int t = links[node - 1];
      if (t >= 0) {
        const Real d2 = space_.dist_sq(node);
        if (d2 <= keep) {
          if (prefix_size_ < prefix_cap_) {
            prefix_node_[prefix_size_] = node;
            prefix_dist_sq_[prefix_size_] = d2;
            prefix_cell_[prefix_size_] = cell_key;
            ++prefix_size_;
          }
          dist_sq_[size] = d2;
          node_[size] = node;
          cell_[size] = cell_key;
          order_[size] = {d2, static_cast<Int>(size)};
          ++size;
          if (size == trim_at_) {
            size_ = size;
            trim();
            size = size_;
            keep = keep_max_;
          }
        } else if (std::isnan(d2)) {  // no order to sort by; left to the search
          nan_ = true;
          break;
        }
      }
      const Int following = t < 0 ? -t : t;
      if (following == node || following < 1) break;
      node = following;
    }
    size_ = size;
  }

  // Keeps the `wanted` nearest held nodes and all tied with the farthest of
  // them (or, should those fill the storage, only the nodes nearer than
  // that distance), in visiting order.
  void trim() {
    Real* d = dist_sq_;
    const Index size = size_;
    for (Index e = 0; e < size; ++e) order_[e] = {d[e], static_cast<Int>(e)};
    std::nth_element(order_, order_ + (wanted_ - 1), order_ + size,
                     [](const Ranked& a, const Ranked& b) { return a.dist_sq < b.dist_sq; });
    const Real t = order_[wanted_ - 1].dist_sq;
    Index at_most_t = 0;
    Real below_t = -1.0;
    for (Index e = 0; e < size; ++e) {
      const Real v = d[e];
      at_most_t += (v <= t);
      if (v < t && v > below_t) below_t = v;
    }
    const Real keep = (at_most_t < size) ? t : below_t;
    Index w = 0;
    for (Index e = 0; e < size; ++e) {
      if (d[e] <= keep) {
        d[w] = d[e];
        node_[w] = node_[e];
        cell_[w] = cell_[e];
        order_[w] = {d[e], static_cast<Int>(w)};
        ++w;
      }
    }
    keep_max_ = keep;
    size_ = w;
    sorted_ = sorted_head_ = 0;
    trimmed_now_ = true;
  }

  // The sorted prefix of order_ stays valid up to the nearest of the
  // entries old_size.. (one at the same distance comes later in visiting
  // order); returns its new length.
  Index still_sorted(Index old_size) const {
    if (size_ == old_size) return sorted_;
    Real nearest_new = dist_sq_[old_size];
    for (Index e = old_size + 1; e < size_; ++e) nearest_new = std::min(nearest_new, dist_sq_[e]);
    const Ranked* keep_end = std::partition_point(
        order_, order_ + sorted_, [nearest_new](const Ranked& r) { return r.dist_sq <= nearest_new; });
    return keep_end - order_;
  }

  // Extends the sorted prefix by the next chunk of smallest entries.
  void sort_more() {
    auto before = [](const Ranked& a, const Ranked& b) {
      return a.dist_sq < b.dist_sq || (a.dist_sq == b.dist_sq && a.entry < b.entry);
    };
    constexpr Index kChunk = 32;
    Ranked* first = order_ + sorted_;
    Ranked* last = order_ + size_;
    Ranked* end = (size_ - sorted_ > kChunk) ? first + kChunk : last;
    if (end != last) std::nth_element(first, end - 1, last, before);
    std::sort(first, end, before);
    sorted_ = end - order_;
  }

  // The nearest unmarked held node of F's cell or the box, the earliest
  // visited on ties; -1 when there is none.
  Index nearest_held(Index f_cell, const Index* lo, const Index* hi, Index m) {
    for (Index pos = sorted_head_;; ++pos) {
      if (pos == sorted_) {
        if (sorted_ == size_) return -1;
        sort_more();
      }
      const Index e = order_[pos].entry;
      if (marked(node_[e])) {
        if (pos == sorted_head_) ++sorted_head_;
        continue;
      }
      if (cell_[e] == f_cell || in_box(cell_[e], lo, hi, m)) return e;
    }
  }

  // A held node by squared distance and entry (its place in visiting order).
  struct Ranked {
    Real dist_sq;
    Int entry;
  };

  Space space_;
  bool handed_over_ = false;
  Index bits_ = 1;  // bits per axis of a cell key
  Index wanted_ = 0;
  Index prefix_cap_ = 0;
  Index trim_at_ = 0;
  Index rings_ = -1;  // rings 0..rings_ are gathered
  Real keep_max_ = 0.0;
  Real outside_sq_ = -1.0;
  // The ring being gathered.
  Index ring_ = 0;
  Index lo_[kMaxAxes] = {};
  Index hi_[kMaxAxes] = {};
  AxisReach axis_[kMaxAxes];
  Index old_size_ = 0;
  bool trimmed_now_ = false;
  bool nan_ = false;
  // Held nodes in visiting order, and their order by (distance, position):
  // order_[0..sorted_) sorted, nothing unmarked before sorted_head_.
  Index size_ = 0;
  Index sorted_ = 0;
  Index sorted_head_ = 0;
  Real dist_sq_[kHeld];
  Int node_[kHeld];
  Index cell_[kHeld];
  Ranked order_[kHeld];
  // The first unmarked nodes in visiting order; the box of entry box_of_.
  Index box_of_ = -1;
  Index box_lo_[kMaxAxes] = {};
  Index box_hi_[kMaxAxes] = {};
  Index prefix_size_ = 0;
  Index prefix_head_ = 0;
  Int prefix_node_[kPrefix];
  Real prefix_dist_sq_[kPrefix];
  Index prefix_cell_[kPrefix];
};

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_GATHERED_NEIGHBOURS_H
