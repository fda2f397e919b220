// Neighbours of a query point by distance for a whole search sequence, from
// one walk over the rings of cells around the point's cell.
//
// Arrays: x, y, node_next (n_nodes); cell_head (n_cell x n_cell,
// column-major). Work: fixed arrays of kCapacity entries per gathered node.
#include "planar/neighbours.h"

#include <algorithm>
#include <limits>

#include "planar/candidate_order.h"
#include "planar/reach.h"

namespace tavik::planar {

NeighbourStream::NeighbourStream(Real qx, Real qy, const Real* x, const Real* y, Int n_cell,
                                 const Int* cell_head, Int* node_next, const GridFrame& frame)
    : qx_(qx), qy_(qy), x_(x), y_(y), n_cell_(n_cell), cell_head_(cell_head),
      node_next_(node_next), frame_(frame) {
  // Where the search itself gives up at once, so does the stream.
  if (n_cell < 1 || !frame_usable(frame) || !std::isfinite(qx) || !std::isfinite(qy)) {
    handed_over_ = true;
    return;
  }
  delta_x_ = qx - frame.x_min;
  delta_y_ = qy - frame.y_min;
  i0_ = cell_of(delta_x_ / frame.cell_dx, n_cell);
  j0_ = cell_of(delta_y_ / frame.cell_dy, n_cell);
}

Nearest NeighbourStream::hand_over() {
  handed_over_ = true;
  return nearest_unmarked(qx_, qy_, x_, y_, n_cell_, cell_head_, node_next_, frame_);
}

bool NeighbourStream::covers_grid() const {
  const Index n = n_cell_;
  return rings_ >= i0_ - 1 && rings_ >= n - i0_ && rings_ >= j0_ - 1 && rings_ >= n - j0_;
}

void NeighbourStream::add_cell(Index i, Index j, bool& fits) {
  const Index n = n_cell_;
  Int m = cell_head_[(i - 1) + (j - 1) * n];
  if (m == 0) return;
  for (;;) {
    if (size_ == kCapacity) {
      fits = false;
      return;
    }
    const Real ddx = x_[m - 1] - qx_;
    const Real ddy = y_[m - 1] - qy_;
    const Real d2 = ddx * ddx + ddy * ddy;
    if (std::isnan(d2)) {  // no order to sort by; leave it to the search
      fits = false;
      return;
    }
    dist_sq_[size_] = d2;
    node_[size_] = m;
    cell_i_[size_] = static_cast<Int>(i);
    cell_j_[size_] = static_cast<Int>(j);
    order_[size_] = static_cast<Int>(size_);
    ++size_;
    const Int t = node_next_[m - 1];
    const Index next = (t < 0) ? -static_cast<Index>(t) : static_cast<Index>(t);
    if (next == m) return;
    m = static_cast<Int>(next);
  }
}

// Adds ring rings_ + 1 in the search's visiting order: rows upward, whole
// rows at the bottom and top of the ring and its two end cells in between.
bool NeighbourStream::grow() {
  const Index n = n_cell_;
  const Index ring = rings_ + 1;
  const Index i1 = i0_ - ring, i2 = i0_ + ring;
  const Index j1 = j0_ - ring, j2 = j0_ + ring;
  const Index old_size = size_;
  bool fits = true;
  for (Index j = std::max<Index>(j1, 1); j <= std::min(j2, n) && fits; ++j) {
    if (j == j1 || j == j2) {
      for (Index i = std::max<Index>(i1, 1); i <= std::min(i2, n) && fits; ++i) {
        add_cell(i, j, fits);
      }
    } else {
      if (i1 >= 1) add_cell(i1, j, fits);
      if (i2 <= n && fits) add_cell(i2, j, fits);
    }
  }
  if (!fits) return false;
  rings_ = ring;
  sorted_ = planar::still_sorted(dist_sq_, order_, sorted_, old_size, size_);
  if (sorted_head_ > sorted_) sorted_head_ = sorted_;
  return true;
}

// Extends the sorted prefix of order_ by the next smallest entries.
void NeighbourStream::sort_more() {
  sorted_ = planar::sort_next(dist_sq_, order_, sorted_, size_, 32);
}

// Lower bound of the squared distance from the query point to any node
// outside the rings held (infinite when they cover the grid), shrunk by a
// margin far wider than the rounding in the cell of a node and in its
// computed squared distance.
Real NeighbourStream::outside_bound_sq() const {
  Real gap = std::numeric_limits<Real>::infinity();
  gap = std::min(gap, gap_outside_rings(delta_x_, frame_.cell_dx, n_cell_, i0_, rings_));
  gap = std::min(gap, gap_outside_rings(delta_y_, frame_.cell_dy, n_cell_, j0_, rings_));
  return squared_gap_bound(gap);
}

Nearest NeighbourStream::next() {
  if (handed_over_) {
    return nearest_unmarked(qx_, qy_, x_, y_, n_cell_, cell_head_, node_next_, frame_);
  }
  const Index n = n_cell_;
  for (;;) {
    // The first unmarked node in visiting order sets the search box.
    while (visit_head_ < size_ && marked(visit_head_)) ++visit_head_;
    if (visit_head_ == size_) {
      if (covers_grid()) return {};  // every node is marked
      if (!grow()) return hand_over();
      continue;
    }
    const Index first = visit_head_;
    const Real r = std::sqrt(dist_sq_[first]);
    const CellRange bi = cells_within(delta_x_, r, frame_.cell_dx, n);
    const CellRange bj = cells_within(delta_y_, r, frame_.cell_dy, n);
    // Rounding can leave F's own cell outside its box; the search then goes
    // on along F's row outside the box, which is left to the search itself.
    if (cell_i_[first] < bi.lo || cell_i_[first] > bi.hi || cell_j_[first] < bj.lo ||
        cell_j_[first] > bj.hi) {
      return hand_over();
    }

    // The nearest held node of F's cell and the box, the earliest visited
    // on ties ...
    Int e = 0;
    for (Index pos = sorted_head_;; ++pos) {
      if (pos == sorted_) sort_more();
      e = order_[pos];
      if (marked(e)) {
        if (pos == sorted_head_) ++sorted_head_;
        continue;
      }
      const Int ci = cell_i_[e], cj = cell_j_[e];
      const bool in_box = ci >= bi.lo && ci <= bi.hi && cj >= bj.lo && cj <= bj.hi;
      if (in_box || (ci == cell_i_[first] && cj == cell_j_[first])) break;
    }
    // ... is the answer when no node beyond the rings held can be as near;
    // such a node would also come later in visiting order.
    if (covers_grid() || dist_sq_[e] <= outside_bound_sq()) {
      const Int m = node_[e];
      node_next_[m - 1] = -node_next_[m - 1];
      return {m, dist_sq_[e]};
    }
    if (!grow()) return hand_over();
  }
}

}  // namespace tavik::planar
