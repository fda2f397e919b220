// The quick first try of a search sequence: the nodes of the rings of cells
// around the query point, sorted once by squared distance, handed out in
// that order while each answer is provably what the family's search would
// return; at the first doubt it gives up and the caller goes on with the
// general gathered search (shared/gathered_neighbours.h), which then sees
// the marks as they stand.
//
// Rings are walked in the search's visiting order (ring by ring, the first
// axis fastest, each cell's list in order) until `wanted` unmarked nodes
// lie no farther than any node outside the rings can; those nodes, sorted
// stably by squared distance (ties stay in visiting order), are the
// sequence's answers as long as each lies in the cells the search would
// look at: the cell of F, the first unmarked node in visiting order, or the
// box of cells within sqrt(d2(F)) of the point. A crowded neighbourhood
// (more than kHeld nodes in the rings), a distance that is not a number, a
// point the search gives up on, an answer outside F's box or more calls
// than were sorted end the try.
//
// The family's Space is that of GatheredNeighbours (see there).
#ifndef TAVIK_SHARED_SORTED_NEIGHBOURS_H
#define TAVIK_SHARED_SORTED_NEIGHBOURS_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "boundary/conventions.h"
#include "shared/reach.h"

namespace tavik::shared {

template <class Space, int kMaxAxes>
class SortedNeighbours {
 public:
  using Nearest = typename Space::Nearest;

  // Nodes gathered at most; distance bands of the sort.
  static constexpr Index kHeld = 256;
  static constexpr Index kBuckets = 64;

  SortedNeighbours(const Space& space, Index wanted)
      : space_(space), wanted_(wanted < 1 ? 1 : wanted),
        given_up_(!space.usable() || space.axes() > kMaxAxes) {}
  SortedNeighbours(const SortedNeighbours&) = delete;
  SortedNeighbours& operator=(const SortedNeighbours&) = delete;

  // True once the try is over; every later call belongs to the caller's
  // general search.
  bool given_up() const { return given_up_; }

  // The next answer, marked, as the family's search would give it with the
  // marks as they stand; false (and nothing marked) when the try ends here.
  // Marks may change between calls only through this object.
  bool next(Nearest& out) {
    if (given_up_) return false;
    if (!gathered_ && !gather()) return give_up();
    if (next_sorted_ == n_sorted_) return give_up();
    const Index e = sorted_[next_sorted_];
    if (marked(node_[e])) return give_up();
    // F: the first node of the rings in visiting order not handed out yet.
    while (first_unmarked_ < size_ && marked(node_[first_unmarked_])) ++first_unmarked_;
    if (first_unmarked_ == size_) return give_up();
    if (box_of_ != first_unmarked_) {
      box_of_ = first_unmarked_;
      space_.box(std::sqrt(dist_sq_[box_of_]), box_lo_, box_hi_);
      // Rounding can leave F's own cell outside its box, where the search
      // goes its own way.
      if (!in_box(box_of_)) return give_up();
    }
    if (cell_[e] != cell_[first_unmarked_] && !in_box(e)) return give_up();
    ++next_sorted_;
    const Int node = node_[e];
    Int* links = space_.links();
    links[node - 1] = -links[node - 1];
    out = Nearest{node, dist_sq_[e]};
    return true;
  }

 private:
  bool give_up() {
    given_up_ = true;
    return false;
  }

  bool marked(Int node) const { return space_.links()[node - 1] < 0; }

  bool in_box(Index e) const {
    const Index mask = (Index{1} << bits_) - 1;
    for (Index j = 0; j < space_.axes(); ++j) {
      const Index v = ((cell_[e] >> (bits_ * j)) & mask) + 1;
      if (v < box_lo_[j] || v > box_hi_[j]) return false;
    }
    return true;
  }

  // Walks rings until `wanted` gathered nodes are provably the nearest;
  // then sorts those. False to give up.
  bool gather() {
    gathered_ = true;
    const Index m = space_.axes();
    const Index n = space_.n_cell();
    bits_ = cell_key_bits(n);
    Real outside_sq = -1.0;
    // The nodes within the bound, in visiting order.
    Int within_e[kHeld];
    Index n_within = 0;
    bool listed = false;
    for (ring_ = 0;; ++ring_) {
      for (Index j = 0; j < m; ++j) {
        lo_[j] = std::max<Index>(space_.start(j) - ring_, 1);
        hi_[j] = std::min<Index>(space_.start(j) + ring_, n);
      }
      if (m == 1) {
        line(0, false);
      } else {
        walk(m - 1, 0, false);
      }
      if (overflow_ || nan_) return false;
      bool covers = true;
      Real gap = std::numeric_limits<Real>::infinity();
      for (Index j = 0; j < m; ++j) {
        const Index s = space_.start(j);
        if (ring_ < s - 1 || ring_ < n - s) covers = false;
        gap = std::min(gap, gap_outside_rings(space_.delta(j), space_.size(j), n, s, ring_));
      }
      outside_sq = covers ? std::numeric_limits<Real>::infinity() : squared_gap_bound(gap);
      if (covers) break;
      if (size_ < wanted_) continue;
      n_within = 0;
      for (Index e = 0; e < size_; ++e) {
        within_e[n_within] = static_cast<Int>(e);
        n_within += dist_sq_[e] <= outside_sq;
      }
      listed = n_within >= wanted_;
      if (listed) break;
    }
    if (size_ == 0) return false;
    // The nodes within the bound are first spread by squared distance over
    // kBuckets equal bands up to the bound (a band is a monotone function
    // of the distance, so a later band holds only larger distances), each
    // band in visiting order, the nodes beyond the bound after them; the
    // bands up to the one that completes the `wanted` nearest then take a
    // stable insertion sort, which finds them nearly in order. Ties stay in
    // visiting order.
    // A scale of 0 (no positive or no finite bound) puts every finite
    // distance in band 0 and an infinite one in the last.
    Real scale = static_cast<Real>(kBuckets) / outside_sq;
    if (!(outside_sq > 0.0) || !std::isfinite(scale)) scale = 0.0;
    // Only the nodes within the bound take part, in visiting order. The
    // counts and places per band are kept in memory, where each update
    // waits for the last one to the same entry: nodes no band takes read
    // and write entries no other node touches.
    if (!listed) {  // the rings cover the grid: every node
      n_within = size_;
      for (Index e = 0; e < size_; ++e) within_e[e] = static_cast<Int>(e);
    }
    // (An infinite distance times a scale of 0 is NaN: the last band.)
    Int band[kHeld];
    Int first[kBuckets + 2] = {};
    for (Index i = 0; i < n_within; ++i) {
      const Real t = dist_sq_[within_e[i]] * scale;
      const Index b = static_cast<Index>(std::min(static_cast<Real>(kBuckets - 1), t));
      band[i] = static_cast<Int>(b);
      ++first[b + 1];
    }
    // first[b]: where band b starts, for the bands up to band_end, the
    // first that completes the `wanted` nearest (or the last band).
    Index band_end = 1;
    first[1] += first[0];
    while (band_end < kBuckets && first[band_end] < wanted_) {
      ++band_end;
      first[band_end] += first[band_end - 1];
    }
    const Index needed = first[band_end];
    // Nodes of later bands read first[band_end], set to the spare slot
    // kHeld (whose entry is never read), and write first[kBuckets + 1].
    first[band_end] = kHeld;
    Real sorted_d[kHeld + 1];
    for (Index i = 0; i < n_within; ++i) {
      const Index b = band[i];
      const bool taken = b < band_end;
      const Index at = first[taken ? b : band_end];
      first[taken ? b : kBuckets + 1] = static_cast<Int>(at + 1);
      sorted_d[at] = dist_sq_[within_e[i]];
      sorted_[at] = within_e[i];
    }
    for (Index i = 1; i < needed; ++i) {
      const Real d = sorted_d[i];
      const Int e = sorted_[i];
      Index at = i;
      for (; at > 0 && sorted_d[at - 1] > d; --at) {
        sorted_d[at] = sorted_d[at - 1];
        sorted_[at] = sorted_[at - 1];
      }
      sorted_d[at] = d;
      sorted_[at] = e;
    }
    // Only the `wanted` nearest are kept; later calls end the try.
    n_sorted_ = std::min(needed, wanted_);
    return true;
  }

  // Axes j .. 1 of the ring, last axis slowest; then lines along axis 0.
  void walk(Index j, Index base, bool face) {
    Index stride = 1;
    for (Index a = 0; a < j; ++a) stride *= space_.n_cell();
    const Index s = space_.start(j);
    for (Index v = lo_[j]; v <= hi_[j] && !overflow_ && !nan_; ++v) {
      at_[j] = v;
      const bool on_face = face || v == s - ring_ || v == s + ring_;
      const Index b = base + (v - 1) * stride;
      if (j == 1) {
        line(b, on_face);
      } else {
        walk(j - 1, b, on_face);
      }
    }
  }

  // One line along axis 0: whole on a face of the ring, else its two ends.
  void line(Index base, bool face) {
    const Index s = space_.start(0);
    if (face) {
      for (Index i = lo_[0]; i <= hi_[0] && !overflow_ && !nan_; ++i) cell(base, i);
      return;
    }
    if (s - ring_ >= 1) cell(base, s - ring_);
    if (ring_ > 0 && s + ring_ <= space_.n_cell() && !overflow_ && !nan_) cell(base, s + ring_);
  }

  void cell(Index base, Index i) {
    Int node = space_.head(base + (i - 1));
    if (node <= 0) return;
    at_[0] = i;
    const Int* links = space_.links();
    const Index m = space_.axes();
    Index key = 0;
    for (Index j = 0; j < m; ++j) key += (at_[j] - 1) << (bits_ * j);
    for (;;) {
      const Int t = links[node - 1];
      if (t >= 0) {
        if (size_ == kHeld) {
          overflow_ = true;
          return;
        }
        const Real d2 = space_.dist_sq(node);
        if (std::isnan(d2)) {
          nan_ = true;
          return;
        }
        dist_sq_[size_] = d2;
        node_[size_] = node;
        cell_[size_] = key;
        ++size_;
      }
      const Int following = t < 0 ? -t : t;
      if (following == node || following < 1) return;
      node = following;
    }
  }

  Space space_;
  Index wanted_;
  bool given_up_;
  bool gathered_ = false;
  bool overflow_ = false;
  bool nan_ = false;
  Index ring_ = 0;
  Index bits_ = 1;
  Index lo_[kMaxAxes] = {};
  Index hi_[kMaxAxes] = {};
  Index at_[kMaxAxes] = {};
  // Gathered nodes in visiting order: squared distance, node and cell;
  // sorted_ lists those within the bound by distance.
  Index size_ = 0;
  Real dist_sq_[kHeld];
  Int node_[kHeld];
  Index cell_[kHeld];  // cell - 1 per axis, bits_ bits each
  Int sorted_[kHeld + 1];  // and the spare slot of gather()
  Index n_sorted_ = 0;
  Index next_sorted_ = 0;
  Index first_unmarked_ = 0;
  Index box_of_ = -1;
  Index box_lo_[kMaxAxes] = {};
  Index box_hi_[kMaxAxes] = {};
};

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_SORTED_NEIGHBOURS_H
