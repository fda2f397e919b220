// Neighbours of a query point by distance for a whole search sequence, from
// one walk over the shells of cells around the point's cell.
//
// Arrays: x, y, z, node_next (n_nodes); cell_head (n_cell^3, i fastest).
// Work: fixed arrays of kCapacity entries per gathered node.
#include "trivariate/neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "planar/grid.h"
#include "planar/candidate_order.h"
#include "planar/reach.h"

namespace tavik::trivariate {

NeighbourStream::NeighbourStream(Real qx, Real qy, Real qz, const Real* x, const Real* y,
                                 const Real* z, Int n_cell, const Int* cell_head,
                                 Int* node_next, const Real* grid_min, const Real* cell_size)
    : q_{qx, qy, qz}, x_(x), y_(y), z_(z), n_cell_(n_cell), cell_head_(cell_head),
      node_next_(node_next), grid_min_(grid_min), cell_size_(cell_size) {
  if (!cell_count_ok(n_cell) || !extent_ok(cell_size[0]) || !extent_ok(cell_size[1]) ||
      !extent_ok(cell_size[2])) {
    handed_over_ = true;
    return;
  }
  for (int a = 0; a < 3; ++a) {
    delta_[a] = q_[a] - grid_min[a];
    c0_[a] = cell_of(delta_[a] / cell_size[a], n_cell);
    // Without a finite offset the bounds below mean nothing.
    if (!std::isfinite(delta_[a])) handed_over_ = true;
  }
}

Nearest NeighbourStream::search() const {
  return nearest_unmarked(q_[0], q_[1], q_[2], x_, y_, z_, n_cell_, cell_head_, node_next_,
                          grid_min_, cell_size_);
}

Nearest NeighbourStream::hand_over() {
  handed_over_ = true;
  return search();
}

bool NeighbourStream::covers_grid() const {
  const Index n = n_cell_;
  for (int a = 0; a < 3; ++a) {
    if (rings_ < c0_[a] - 1 || rings_ < n - c0_[a]) return false;
  }
  return true;
}

void NeighbourStream::add_cell(Index i, Index j, Index k, bool& fits) {
  const Index offset = cell_offset(i, j, k, n_cell_);
  Index m = cell_head_[offset];
  if (m <= 0) return;
  for (;;) {
    if (size_ == kCapacity) {
      fits = false;
      return;
    }
    const Real d2 = squared_distance(x_[m - 1] - q_[0], y_[m - 1] - q_[1], z_[m - 1] - q_[2]);
    if (std::isnan(d2)) {
      fits = false;
      return;
    }
    dist_sq_[size_] = d2;
    node_[size_] = static_cast<Int>(m);
    cell_[size_] = offset;
    order_[size_] = static_cast<Int>(size_);
    ++size_;
    const Index t = node_next_[m - 1];
    const Index link = (t < 0) ? -t : t;
    if (link == m || link == 0) return;
    m = link;
  }
}

// Adds shell rings_ + 1 in the search's visiting order: k, then j, then i
// upward; rows on a face of the shell in full, other rows at their two ends.
bool NeighbourStream::grow() {
  const Index n = n_cell_;
  const Index ring = rings_ + 1;
  const Index i1 = c0_[0] - ring, i2 = c0_[0] + ring;
  const Index j1 = c0_[1] - ring, j2 = c0_[1] + ring;
  const Index k1 = c0_[2] - ring, k2 = c0_[2] + ring;
  const Index old_size = size_;
  bool fits = true;
  for (Index k = std::max<Index>(k1, 1); k <= std::min(k2, n) && fits; ++k) {
    for (Index j = std::max<Index>(j1, 1); j <= std::min(j2, n) && fits; ++j) {
      if (k == k1 || k == k2 || j == j1 || j == j2) {
        for (Index i = std::max<Index>(i1, 1); i <= std::min(i2, n) && fits; ++i) {
          add_cell(i, j, k, fits);
        }
      } else {
        if (i1 >= 1) add_cell(i1, j, k, fits);
        if (i2 <= n && fits) add_cell(i2, j, k, fits);
      }
    }
  }
  if (!fits) return false;
  rings_ = ring;
  sorted_ = planar::still_sorted(dist_sq_, order_, sorted_, old_size, size_);
  if (sorted_head_ > sorted_) sorted_head_ = sorted_;
  return true;
}

void NeighbourStream::sort_more() {
  sorted_ = planar::sort_next(dist_sq_, order_, sorted_, size_, 48);
}

// Lower bound of the squared distance to any node outside the shells held,
// shrunk by a margin far wider than the rounding involved; negative when
// there is none to give.
Real NeighbourStream::outside_bound_sq() const {
  Real gap = std::numeric_limits<Real>::infinity();
  for (int a = 0; a < 3; ++a) {
    gap = std::min(gap, planar::gap_outside_rings(delta_[a], cell_size_[a], n_cell_, c0_[a], rings_));
  }
  return planar::squared_gap_bound(gap);
}

Nearest NeighbourStream::next() {
  if (handed_over_) return search();
  const Index n = n_cell_;
  for (;;) {
    while (visit_head_ < size_ && marked(visit_head_)) ++visit_head_;
    if (visit_head_ == size_) {
      if (covers_grid()) return {0, 0.0};  // every node is marked
      if (!grow()) return hand_over();
      continue;
    }
    const Index first = visit_head_;
    const Real r = std::sqrt(dist_sq_[first]);
    planar::CellRange box[3];
    for (int a = 0; a < 3; ++a) box[a] = planar::cells_within(delta_[a], r, cell_size_[a], n);
    // Rounding can leave F's own cell outside its box; the search then goes
    // on along F's row outside the box, which is left to the search itself.
    const Index fc[3] = {cell_[first] % n + 1, (cell_[first] / n) % n + 1, cell_[first] / n / n + 1};
    for (int a = 0; a < 3; ++a) {
      if (fc[a] < box[a].lo || fc[a] > box[a].hi) return hand_over();
    }

    Int e = 0;
    for (Index pos = sorted_head_;; ++pos) {
      if (pos == sorted_) sort_more();
      e = order_[pos];
      if (marked(e)) {
        if (pos == sorted_head_) ++sorted_head_;
        continue;
      }
      const Index c = cell_[e];
      if (c == cell_[first]) break;
      const Index ci = c % n + 1, cj = (c / n) % n + 1, ck = c / n / n + 1;
      if (ci >= box[0].lo && ci <= box[0].hi && cj >= box[1].lo && cj <= box[1].hi &&
          ck >= box[2].lo && ck <= box[2].hi) {
        break;
      }
    }
    if (covers_grid() || dist_sq_[e] <= outside_bound_sq()) {
      const Int m = node_[e];
      node_next_[m - 1] = -node_next_[m - 1];
      return {m, dist_sq_[e]};
    }
    if (!grow()) return hand_over();
  }
}

}  // namespace tavik::trivariate
