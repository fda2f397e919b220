// Neighbours of a node by distance for a whole search sequence, from one
// walk over the shells of cells around the node's cell.
//
// Arrays: x (n_dim x n_nodes), node_next (n_nodes), cell_head
// (n_cell^n_dim, first axis fastest). Work: fixed arrays of kCapacity
// entries per gathered node and kMaxAxes per axis.
#include "mdim/neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "planar/candidate_order.h"
#include "planar/reach.h"

namespace tavik::mdim {

NeighbourStream::NeighbourStream(Int n_dim, const Real* x, Int center, Int n_cell,
                                 const Real* cell_size, const Real* grid_min,
                                 const Int* cell_head, Int* node_next, Real* search_work)
    : n_dim_(n_dim), x_(x), center_(center), n_cell_(n_cell), cell_size_(cell_size),
      grid_min_(grid_min), cell_head_(cell_head), node_next_(node_next),
      search_work_(search_work) {
  if (n_dim < 1 || n_dim > kMaxAxes || n_cell < 1 || cell_count(n_dim, n_cell) < 0 ||
      center < 1) {
    handed_over_ = true;
    return;
  }
  const Real* c = x + static_cast<Index>(center - 1) * n_dim;
  for (Index j = 0; j < n_dim; ++j) {
    if (!(cell_size[j] > 0.0) || !std::isfinite(c[j] - grid_min[j])) {
      handed_over_ = true;
      return;
    }
    start_[j] = cell_of((c[j] - grid_min[j]) / cell_size[j], n_cell);
  }
}

Nearest NeighbourStream::search() {
  return next_nearest(n_dim_, x_, center_, n_cell_, cell_size_, grid_min_, cell_head_,
                      node_next_, search_work_);
}

Nearest NeighbourStream::hand_over() {
  handed_over_ = true;
  return search();
}

void NeighbourStream::settle() {
  if (!called_) return;
  if (last_.node != 0) node_next_[last_.node - 1] = -node_next_[last_.node - 1];
  search();
}

bool NeighbourStream::covers_grid() const {
  const Index n = n_cell_;
  for (Index j = 0; j < n_dim_; ++j) {
    if (rings_ < start_[j] - 1 || rings_ < n - start_[j]) return false;
  }
  return true;
}

void NeighbourStream::add_cell(Index element, bool& fits) {
  Index k = cell_head_[element];
  if (k == 0) return;
  const Index m = n_dim_;
  const Real* c = x_ + static_cast<Index>(center_ - 1) * m;
  for (;;) {
    if (size_ == kCapacity || k < 1) {
      fits = false;
      return;
    }
    const Real* p = x_ + (k - 1) * m;
    Real d2 = 0.0;
    for (Index j = 0; j < m; ++j) {
      const Real d = c[j] - p[j];
      d2 += d * d;
    }
    if (std::isnan(d2)) {
      fits = false;
      return;
    }
    dist_sq_[size_] = d2;
    node_[size_] = static_cast<Int>(k);
    cell_[size_] = element;
    order_[size_] = static_cast<Int>(size_);
    ++size_;
    const Index t = node_next_[k - 1];
    const Index following = t < 0 ? -t : t;
    if (following == k || following < 1) return;
    k = following;
  }
}

// Adds shell rings_ + 1 in the search's visiting order: an odometer over
// the cube of the shell clamped to the grid, first axis fastest, taking the
// cells with some coordinate on the shell's boundary.
bool NeighbourStream::grow() {
  const Index m = n_dim_;
  const Index n = n_cell_;
  const Index ring = rings_ + 1;
  Index lo[kMaxAxes], hi[kMaxAxes], v[kMaxAxes];
  for (Index j = 0; j < m; ++j) {
    lo[j] = std::max<Index>(start_[j] - ring, 1);
    hi[j] = std::min<Index>(start_[j] + ring, n);
    v[j] = lo[j];
  }
  auto on_boundary = [&](Index j) { return v[j] == start_[j] - ring || v[j] == start_[j] + ring; };
  const Index old_size = size_;
  bool fits = true;
  for (;;) {
    // One line along the first axis: whole when another axis lies on the
    // boundary, else only its two ends.
    bool face = false;
    Index base = 0, stride = n;
    for (Index j = 1; j < m; ++j) {
      if (on_boundary(j)) face = true;
      base += (v[j] - 1) * stride;
      stride *= n;
    }
    if (face) {
      for (Index i = lo[0]; i <= hi[0] && fits; ++i) add_cell(base + (i - 1), fits);
    } else {
      if (start_[0] - ring >= 1) add_cell(base + (start_[0] - ring - 1), fits);
      if (ring > 0 && start_[0] + ring <= n && fits) add_cell(base + (start_[0] + ring - 1), fits);
    }
    if (!fits) return false;
    Index j = 1;
    for (; j < m; ++j) {
      if (v[j] < hi[j]) {
        ++v[j];
        break;
      }
      v[j] = lo[j];
    }
    if (j >= m) break;
  }
  rings_ = ring;
  sorted_ = planar::still_sorted(dist_sq_, order_, sorted_, old_size, size_);
  if (sorted_head_ > sorted_) sorted_head_ = sorted_;
  return true;
}

void NeighbourStream::sort_more() {
  sorted_ = planar::sort_next(dist_sq_, order_, sorted_, size_, 64);
}

// Lower bound of the squared distance to any node outside the shells held,
// shrunk by a margin far wider than the rounding involved; negative when
// there is none to give.
Real NeighbourStream::outside_bound_sq() const {
  const Real* c = x_ + static_cast<Index>(center_ - 1) * n_dim_;
  Real gap = std::numeric_limits<Real>::infinity();
  for (Index j = 0; j < n_dim_; ++j) {
    gap = std::min(gap, planar::gap_outside_rings(c[j] - grid_min_[j], cell_size_[j], n_cell_,
                                                  start_[j], rings_));
  }
  return planar::squared_gap_bound(gap);
}

Nearest NeighbourStream::next() {
  called_ = true;
  if (handed_over_) return last_ = search();
  const Index m = n_dim_;
  const Index n = n_cell_;
  const Real* c = x_ + static_cast<Index>(center_ - 1) * m;
  for (;;) {
    while (visit_head_ < size_ && marked(visit_head_)) ++visit_head_;
    if (visit_head_ == size_) {
      if (covers_grid()) return last_ = Nearest{0, 0.0};  // every node is marked
      if (!grow()) return last_ = hand_over();
      continue;
    }
    const Index first = visit_head_;
    const Real r = std::sqrt(dist_sq_[first]);
    Index box_lo[kMaxAxes], box_hi[kMaxAxes];
    for (Index j = 0; j < m; ++j) {
      box_lo[j] = cell_of((c[j] - r - grid_min_[j]) / cell_size_[j], n);
      box_hi[j] = reach_cell(c[j] + r - grid_min_[j], cell_size_[j], n);
    }
    // Rounding can leave F's own cell outside its box; the search then goes
    // on along F's line outside the box, which is left to the search itself.
    {
      Index rest = cell_[first];
      for (Index j = 0; j < m; ++j) {
        const Index vj = rest % n + 1;
        rest /= n;
        if (vj < box_lo[j] || vj > box_hi[j]) return last_ = hand_over();
      }
    }

    Int e = 0;
    for (Index pos = sorted_head_;; ++pos) {
      if (pos == sorted_) sort_more();
      e = order_[pos];
      if (marked(e)) {
        if (pos == sorted_head_) ++sorted_head_;
        continue;
      }
      if (cell_[e] == cell_[first]) break;
      Index rest = cell_[e];
      bool in_box = true;
      for (Index j = 0; j < m && in_box; ++j) {
        const Index vj = rest % n + 1;
        rest /= n;
        in_box = vj >= box_lo[j] && vj <= box_hi[j];
      }
      if (in_box) break;
    }
    if (covers_grid() || dist_sq_[e] <= outside_bound_sq()) {
      const Int k = node_[e];
      node_next_[k - 1] = -node_next_[k - 1];
      return last_ = Nearest{k, dist_sq_[e]};
    }
    if (!grow()) return last_ = hand_over();
  }
}

}  // namespace tavik::mdim
