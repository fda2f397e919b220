// Finer grid over a crowded cell and its neighbours, and the search
// sequences it serves (see crowded.h).
#include "planar/crowded.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shared/reach.h"

namespace tavik::planar {

namespace {

// Nodes of one list in order; false when it does not end within n_nodes
// steps.
bool list_of(Int head, Int n_nodes, const Int* node_next, std::vector<Int>& out) {
  out.clear();
  for (Int m = head; m >= 1 && m <= n_nodes;) {
    // Holding n_nodes nodes and still having one to take means the links run in a circle, so the
    // list is refused instead of growing without end.
    if (static_cast<Index>(out.size()) == n_nodes) return false;
    out.push_back(m);
    // A marked node carries its link negated; the absolute value lets the walk pass through marks.
    // A link to itself ends the list, and so does a value outside 1..n_nodes.
    const Int t = node_next[m - 1] < 0 ? -node_next[m - 1] : node_next[m - 1];
    if (t == m) return true;
    m = t;
  }
  return true;
}

}  // namespace

// Works in three passes: gather the block's nodes with their visiting ranks, lay a frame over the
// crowded lists, then sort the nodes into its fine cells. `out` may be partly overwritten when the
// result is false, so it must not be used then.
bool build_crowded_cell(Index i, Index j, Int n_cell, const Int* cell_head, Int n_nodes,
                        const Real* x, const Real* y, const Int* node_next, CrowdedCell& out) {
  // The cells of the block in the search's visiting order from (i, j):
  // the cell itself, then the ring around it row by row.
  std::vector<Int> nodes, cells_i, cells_j;
  std::vector<std::int64_t> ranks;
  std::vector<Int> list;
  std::vector<char> dense;  // per node: its cell is crowded
  Index order = 0;
  auto take = [&](Index ci, Index cj) {
    // A cell beyond the grid's edge counts as success and takes no order number; the ranks of the
    // cells that follow still increase.
    if (ci < 1 || cj < 1 || ci > n_cell || cj > n_cell) return true;
    if (!list_of(cell_head[(ci - 1) + (cj - 1) * static_cast<Index>(n_cell)], n_nodes,
                 node_next, list)) {
      return false;
    }
    const bool crowded = static_cast<Index>(list.size()) > kCrowdedList;
    for (Index p = 0; p < static_cast<Index>(list.size()); ++p) {
      nodes.push_back(list[p]);
      dense.push_back(crowded);
      // The cell's turn sits in the high 32 bits and the place in its list in the low ones, so
      // comparing two ranks compares cells first. The third node (p = 2) of the second cell (order
      // = 1) gets 4294967296 + 2 = 4294967298.
      ranks.push_back((static_cast<std::int64_t>(order) << 32) | p);
      cells_i.push_back(static_cast<Int>(ci));
      cells_j.push_back(static_cast<Int>(cj));
    }
    ++order;
    return true;
  };
  if (!take(i, j)) return false;
  // Copied before the ring is taken, because each later take() inside the grid overwrites `list`.
  out.own = list;
  for (Index cj = j - 1; cj <= j + 1; ++cj) {
    for (Index ci = i - 1; ci <= i + 1; ++ci) {
      if ((ci != i || cj != j) && !take(ci, cj)) return false;
    }
  }
  // The fine cells span the nodes of the crowded cells of the block (the
  // cell itself among them); the few nodes of the others fall into the
  // border cells.
  const Index count = static_cast<Index>(nodes.size());
  if (count == 0) return false;
  // for_node() asks for a cell with more than kCrowdedList nodes, so nodes[0] belongs to a crowded
  // list and starting from it does not stretch the frame.
  Real lo[2] = {x[nodes[0] - 1], y[nodes[0] - 1]};
  Real hi[2] = {lo[0], lo[1]};
  Index dense_count = 0;
  for (Index p = 0; p < count; ++p) {
    const Int m = nodes[p];
    const Real v[2] = {x[m - 1], y[m - 1]};
    for (int a = 0; a < 2; ++a) {
      // Tested before the skip of thinly filled cells: a non-finite coordinate anywhere in the
      // block rejects the whole grid, since such a node has no fine cell.
      if (!std::isfinite(v[a])) return false;
      if (!dense[p]) continue;
      lo[a] = std::min(lo[a], v[a]);
      hi[a] = std::max(hi[a], v[a]);
    }
    dense_count += dense[p];
  }
  // Aims at about three crowded nodes per fine cell: 300 nodes give sqrt(100) = 10 cells per side,
  // hence 100 cells. The cap of 4096 per side bounds the size of `start`.
  const Index n_sub = std::min<Index>(
      4096,
      std::max<Index>(1, static_cast<Index>(std::sqrt(static_cast<Real>(dense_count) / 3.0))));
  out.i = i;
  out.j = j;
  out.n_sub = n_sub;
  out.frame = GridFrame{lo[0], lo[1], (hi[0] - lo[0]) / static_cast<Real>(n_sub),
                        (hi[1] - lo[1]) / static_cast<Real>(n_sub)};
  if (!frame_usable(out.frame)) return false;
  // Counting sort by fine cell keeps the visiting order within each.
  std::vector<Int> fine(count);
  out.start.assign(n_sub * n_sub + 1, 0);
  for (Index p = 0; p < count; ++p) {
    const Int m = nodes[p];
    const Index fi = cell_of((x[m - 1] - out.frame.x_min) / out.frame.cell_dx, n_sub);
    const Index fj = cell_of((y[m - 1] - out.frame.y_min) / out.frame.cell_dy, n_sub);
    fine[p] = static_cast<Int>((fi - 1) + (fj - 1) * n_sub);
    // Counts are stored one place late, so that the running sum turns start[c] into the first
    // entry of cell c. Counts 2, 0, 3 become 0, 2, 2, 5, and an empty cell has equal neighbours.
    ++out.start[fine[p] + 1];
  }
  for (Index c = 0; c < n_sub * n_sub; ++c) out.start[c + 1] += out.start[c];
  out.node.resize(count);
  out.rank.resize(count);
  out.cell_i.resize(count);
  out.cell_j.resize(count);
  // A moving copy of the starts; `start` itself must stay intact for the searches.
  std::vector<Int> fill(out.start.begin(), out.start.end() - 1);
  for (Index p = 0; p < count; ++p) {
    const Int at = fill[fine[p]]++;
    out.node[at] = nodes[p];
    out.rank[at] = ranks[p];
    out.cell_i[at] = cells_i[p];
    out.cell_j[at] = cells_j[p];
  }
  return true;
}

// The pointer leads to the single cell_ held here, which is rebuilt for the next crowded cell, so
// it must not be kept once a node of another cell has been asked for. k must lie in 1..n_nodes.
const CrowdedCell* CrowdedCells::for_node(Int k, const Int* cell_head, const Int* node_next) {
  if (!frame_usable(grid_) || n_cell_ < 1) return nullptr;
  const Index i = cell_of((x_[k - 1] - grid_.x_min) / grid_.cell_dx, n_cell_);
  const Index j = cell_of((y_[k - 1] - grid_.y_min) / grid_.cell_dy, n_cell_);
  const Index element = (i - 1) + (j - 1) * n_cell_;
  if (element != tried_) {
    // Recorded before the outcome is known, so a cell that is not crowded or cannot be refined is
    // not examined again for its other nodes.
    tried_ = element;
    built_for_ = -1;
    Index count = 0;
    // Counting stops at kCrowdedList + 1 nodes, which settles the question without walking a long
    // list. A negated link would end the count early.
    for (Int m = cell_head[element]; m >= 1 && m <= n_nodes_ && count <= kCrowdedList;) {
      ++count;
      const Int t = node_next[m - 1];
      if (t == m) break;
      m = t;
    }
    if (count > kCrowdedList &&
        build_crowded_cell(i, j, n_cell_, cell_head, n_nodes_, x_, y_, node_next, cell_)) {
      built_for_ = element;
    }
  }
  return built_for_ == element ? &cell_ : nullptr;
}

CrowdedNeighbours::CrowdedNeighbours(const CrowdedCell* cell, Real qx, Real qy, const Real* x,
                                     const Real* y, Int* node_next, Int n_cell,
                                     const GridFrame& grid, Index wanted)
    : cell_(cell), qx_(qx), qy_(qy), x_(x), y_(y), node_next_(node_next), n_cell_(n_cell),
      grid_(grid), wanted_(std::max<Index>(wanted, 1)) {
  if (cell == nullptr || !std::isfinite(qx) || !std::isfinite(qy)) {
    given_up_ = true;
    return;
  }
  // Nodes outside the block lie beyond the ring around the cell.
  Real gap = std::numeric_limits<Real>::infinity();
  const Real delta[2] = {qx - grid.x_min, qy - grid.y_min};
  const Real size[2] = {grid.cell_dx, grid.cell_dy};
  const Index c[2] = {cell->i, cell->j};
  for (int a = 0; a < 2; ++a) {
    gap = std::min(gap, gap_outside_rings(delta[a], size[a], n_cell, c[a], 1));
  }
  // An infinite gap is kept as it is, so that nodes outside the block then set no limit on the
  // bound in gather().
  outside_sq_ = std::isinf(gap) ? gap : squared_gap_bound(gap);
}

// Collects unmarked nodes ring by ring around the point's fine cell until `wanted` of them are
// proven nearest, then sorts those. It runs once per sequence; false means the candidates could
// not all be held or compared.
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
    // Stays true while each unmarked node met has been stored. One more than kHeld, or a NaN
    // distance, clears it, and the incomplete set is dropped.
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
        entry_[size_] = e;
        ++size_;
      }
    };
    for (Index j = j1; j <= j2 && full; ++j) {
      // The top and bottom rows of the ring are visited whole, the rows between just at their two
      // ends, as earlier rings took the inside. Ring 1 around (3, 3) takes columns 2 to 4 of rows
      // 2 and 4, and columns 2 and 4 of row 3.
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
    // Even when the rings cover the whole fine grid, nodes outside the block still limit what is
    // proven.
    bound = std::min(fine_sq, outside_sq_);
    if (size_ >= wanted_) {
      Index within = 0;
      // Recounted after each ring because the bound changes: a stored node beyond it might still
      // be beaten by one not yet met.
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
  const Int* en = entry_;
  const std::int64_t* r = cell_->rank.data();
  auto before = [d, en, r](Int a, Int b) {
    // Entries were gathered in fine-grid order, so ties need the rank to come out as the search
    // would visit them.
    return d[a] < d[b] || (d[a] == d[b] && r[en[a]] < r[en[b]]);
  };
  // Only the `wanted` nearest are kept (the order is total: ranks differ);
  // later calls end the try.
  if (n_sorted_ > wanted_) {
    std::nth_element(sorted_, sorted_ + (wanted_ - 1), sorted_ + n_sorted_, before);
    n_sorted_ = wanted_;
  }
  std::sort(sorted_, sorted_ + n_sorted_, before);
  return true;
}

bool CrowdedNeighbours::in_box(Int entry) const {
  const Index i = cell_->cell_i[entry], j = cell_->cell_j[entry];
  return box_lo_[0] <= i && i <= box_hi_[0] && box_lo_[1] <= j && j <= box_hi_[1];
}

// All tests come before the mark, so a false return leaves the links untouched. Giving up is
// final, even if marks change later.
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
  // F and its box, as the search fixes them.
  const std::vector<Int>& own = cell_->own;
  // first_own_ moves forward and does not return, so marks must not be taken off while this
  // sequence is in use.
  while (first_own_ < static_cast<Index>(own.size()) && node_next_[own[first_own_] - 1] < 0) {
    ++first_own_;
  }
  // The candidate may have been marked elsewhere since gather(), and with the cell's own list used
  // up there is no F to fix a box.
  if (node_next_[m - 1] < 0 || first_own_ == static_cast<Index>(own.size())) {
    given_up_ = true;
    return false;
  }
  if (box_of_ != first_own_) {
    box_of_ = first_own_;
    const Int fn = own[first_own_];
    const Real dx = x_[fn - 1] - qx_;
    const Real dy = y_[fn - 1] - qy_;
    const Real r = std::sqrt(dx * dx + dy * dy);
    const Real delta[2] = {qx_ - grid_.x_min, qy_ - grid_.y_min};
    box_lo_[0] = cell_of((delta[0] - r) / grid_.cell_dx, n_cell_);
    box_hi_[0] = cell_of((delta[0] + r) / grid_.cell_dx, n_cell_);
    box_lo_[1] = cell_of((delta[1] - r) / grid_.cell_dy, n_cell_);
    box_hi_[1] = cell_of((delta[1] + r) / grid_.cell_dy, n_cell_);
    // Rounding can leave F's own cell outside its box, where the search
    // goes its own way.
    if (!(box_lo_[0] <= cell_->i && cell_->i <= box_hi_[0] && box_lo_[1] <= cell_->j &&
          cell_->j <= box_hi_[1])) {
      given_up_ = true;
      return false;
    }
  }
  const Int entry = entry_[e];
  const bool in_own = cell_->cell_i[entry] == cell_->i && cell_->cell_j[entry] == cell_->j;
  // A nearest node outside the box is one the search might not visit, so its answer could be a
  // farther node; the try ends here.
  if (!in_own && !in_box(entry)) {
    given_up_ = true;
    return false;
  }
  ++next_sorted_;
  // Negating the link is the mark: the node drops out of later searches while its link can still
  // be read back by absolute value.
  node_next_[m - 1] = -node_next_[m - 1];
  out = Nearest{m, dist_sq_[e]};
  return true;
}

}  // namespace tavik::planar
