// Finer grid over a crowded cell and the search sequences it serves (see
// crowded.h).
#include "planar/crowded.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "planar/reach.h"

namespace tavik::planar {

bool build_crowded_cell(Index i, Index j, Int head, Int n_nodes, const Real* x, const Real* y,
                        const Int* node_next, CrowdedCell& out) {
  std::vector<Int> list;
  for (Int m = head; m >= 1 && m <= n_nodes;) {
    if (static_cast<Index>(list.size()) == n_nodes) return false;
    list.push_back(m);
    const Int t = node_next[m - 1];
    if (t == m) break;
    m = t;
  }
  const Index count = static_cast<Index>(list.size());
  if (count == 0) return false;
  Real lo[2] = {x[list[0] - 1], y[list[0] - 1]};
  Real hi[2] = {lo[0], lo[1]};
  for (const Int m : list) {
    const Real v[2] = {x[m - 1], y[m - 1]};
    for (int a = 0; a < 2; ++a) {
      if (!std::isfinite(v[a])) return false;
      lo[a] = std::min(lo[a], v[a]);
      hi[a] = std::max(hi[a], v[a]);
    }
  }
  const Index n_sub = std::min<Index>(
      4096, std::max<Index>(1, static_cast<Index>(std::sqrt(static_cast<Real>(count) / 3.0))));
  out.i = i;
  out.j = j;
  out.n_sub = n_sub;
  out.frame = GridFrame{lo[0], lo[1], (hi[0] - lo[0]) / static_cast<Real>(n_sub),
                        (hi[1] - lo[1]) / static_cast<Real>(n_sub)};
  if (!frame_usable(out.frame)) return false;
  // Counting sort by fine cell keeps the list order within each.
  std::vector<Int> fine(count);
  out.start.assign(n_sub * n_sub + 1, 0);
  for (Index p = 0; p < count; ++p) {
    const Int m = list[p];
    const Index fi = cell_of((x[m - 1] - out.frame.x_min) / out.frame.cell_dx, n_sub);
    const Index fj = cell_of((y[m - 1] - out.frame.y_min) / out.frame.cell_dy, n_sub);
    fine[p] = static_cast<Int>((fi - 1) + (fj - 1) * n_sub);
    ++out.start[fine[p] + 1];
  }
  for (Index c = 0; c < n_sub * n_sub; ++c) out.start[c + 1] += out.start[c];
  out.node.resize(count);
  out.rank.resize(count);
  std::vector<Int> fill(out.start.begin(), out.start.end() - 1);
  for (Index p = 0; p < count; ++p) {
    const Int at = fill[fine[p]]++;
    out.node[at] = list[p];
    out.rank[at] = static_cast<Int>(p);
  }
  return true;
}

CrowdedNeighbours::CrowdedNeighbours(const CrowdedCell* cell, Real qx, Real qy, const Real* x,
                                     const Real* y, Int* node_next, Int n_cell,
                                     const GridFrame& grid, Index wanted)
    : cell_(cell), qx_(qx), qy_(qy), x_(x), y_(y), node_next_(node_next),
      wanted_(std::max<Index>(wanted, 1)) {
  if (cell == nullptr || !std::isfinite(qx) || !std::isfinite(qy)) {
    given_up_ = true;
    return;
  }
  // Nodes outside the cell lie beyond its sides: the gap to the
  // neighbouring cells along each axis bounds their distance.
  Real gap = std::numeric_limits<Real>::infinity();
  const Real delta[2] = {qx - grid.x_min, qy - grid.y_min};
  const Real size[2] = {grid.cell_dx, grid.cell_dy};
  const Index c[2] = {cell->i, cell->j};
  for (int a = 0; a < 2; ++a) {
    const AxisReach axis(delta[a], size[a], n_cell, 0.0);
    if (c[a] > 1) gap = std::min(gap, axis.gap(c[a] - 1));
    if (c[a] < n_cell) gap = std::min(gap, axis.gap(c[a] + 1));
  }
  if (std::isinf(gap)) {
    outside_cell_sq_ = gap;
  } else {
    outside_cell_sq_ = squared_gap_bound(gap);
  }
}

bool CrowdedNeighbours::gather() {
  gathered_ = true;
  const Index n = cell_->n_sub;
  const GridFrame& f = cell_->frame;
  const Real delta[2] = {qx_ - f.x_min, qy_ - f.y_min};
  const Real size[2] = {f.cell_dx, f.cell_dy};
  const Index s[2] = {cell_of(delta[0] / size[0], n), cell_of(delta[1] / size[1], n)};
  Real bound = -1.0;
  for (Index ring = 0;; ++ring) {
    const Index i1 = std::max<Index>(s[0] - ring, 1), i2 = std::min<Index>(s[0] + ring, n);
    const Index j1 = std::max<Index>(s[1] - ring, 1), j2 = std::min<Index>(s[1] + ring, n);
    bool full = true;
    auto visit = [&](Index i, Index j) {
      const Index c = (i - 1) + (j - 1) * n;
      for (Int e = cell_->start[c]; e < cell_->start[c + 1] && full; ++e) {
        const Int m = cell_->node[e];
        if (node_next_[m - 1] < 0) continue;
        const Real dx = x_[m - 1] - qx_;
        const Real dy = y_[m - 1] - qy_;
        const Real d2 = dx * dx + dy * dy;
        if (size_ == kHeld || std::isnan(d2)) {
          full = false;
          break;
        }
        dist_sq_[size_] = d2;
        node_[size_] = m;
        rank_[size_] = cell_->rank[e];
        ++size_;
      }
    };
    for (Index j = j1; j <= j2 && full; ++j) {
      if (j == s[1] - ring || j == s[1] + ring) {
        for (Index i = i1; i <= i2; ++i) visit(i, j);
      } else {
        if (s[0] - ring >= 1) visit(s[0] - ring, j);
        if (ring > 0 && s[0] + ring <= n) visit(s[0] + ring, j);
      }
    }
    if (!full) return false;
    bool covers = true;
    Real gap = std::numeric_limits<Real>::infinity();
    for (int a = 0; a < 2; ++a) {
      if (ring < s[a] - 1 || ring < n - s[a]) covers = false;
      gap = std::min(gap, gap_outside_rings(delta[a], size[a], n, s[a], ring));
    }
    const Real fine_sq = covers ? std::numeric_limits<Real>::infinity() : squared_gap_bound(gap);
    bound = std::min(fine_sq, outside_cell_sq_);
    if (size_ >= wanted_) {
      Index within = 0;
      for (Index e = 0; e < size_; ++e) within += dist_sq_[e] <= bound;
      if (within >= wanted_) break;
    }
    if (covers) break;
  }
  n_sorted_ = 0;
  for (Index e = 0; e < size_; ++e) {
    if (dist_sq_[e] <= bound) sorted_[n_sorted_++] = static_cast<Int>(e);
  }
  const Real* d = dist_sq_;
  const Int* r = rank_;
  std::sort(sorted_, sorted_ + n_sorted_, [d, r](Int a, Int b) {
    return d[a] < d[b] || (d[a] == d[b] && r[a] < r[b]);
  });
  return true;
}

bool CrowdedNeighbours::next(Nearest& out) {
  if (given_up_) return false;
  if (!gathered_ && !gather()) {
    given_up_ = true;
    return false;
  }
  if (next_sorted_ == n_sorted_) {
    given_up_ = true;
    return false;
  }
  const Int e = sorted_[next_sorted_];
  const Int m = node_[e];
  if (node_next_[m - 1] < 0) {
    given_up_ = true;
    return false;
  }
  ++next_sorted_;
  node_next_[m - 1] = -node_next_[m - 1];
  out = Nearest{m, dist_sq_[e]};
  return true;
}

}  // namespace tavik::planar
