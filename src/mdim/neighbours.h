// Neighbours of one node in order of distance, gathered from the
// m-dimensional cell grid once for a whole search sequence (see
// shared/bounded_neighbours.h): call after call the node, squared distance
// and mark that next_nearest() would give, in fixed storage whatever the
// number of nodes in a cell, walking only the cells that can hold a node
// near enough. For more than kMaxAxes axes every call goes to
// next_nearest().
//
// The stream does not write search_work; after the last call of a sequence
// settle() repeats that call with next_nearest() so that search_work ends
// as the searches themselves would leave it.
#ifndef TAVIK_MDIM_NEIGHBOURS_H
#define TAVIK_MDIM_NEIGHBOURS_H

#include <cstddef>
#include <utility>

#include "mdim/mdim.h"
#include "shared/bounded_neighbours.h"

namespace tavik::mdim {

// The m-dimensional grid as the gathered search sees it, from node `center`.
class GridSpace {
 public:
  using Nearest = mdim::Nearest;
  static constexpr Index kMaxAxes = 12;

  GridSpace(Int n_dim, const Real* x, Int center, Int n_cell, const Real* cell_size,
            const Real* grid_min, const Int* cell_head, Int* node_next, Real* search_work);

  bool usable() const { return usable_; }
  Index axes() const { return n_dim_; }
  Index n_cell() const { return n_cell_; }
  Index start(Index j) const { return start_[j]; }
  Real delta(Index j) const { return c_[j] - grid_min_[j]; }
  Real size(Index j) const { return cell_size_[j]; }
  Int head(Index element) const { return cell_head_[element]; }
  Int* links() const { return node_next_; }
  Real dist_sq(Int k) const {
    const Real* p = x_ + static_cast<Index>(k - 1) * n_dim_;
    if (n_dim_ == 4) return sum_sq(p, std::make_index_sequence<4>{});
    if (n_dim_ == 5) return sum_sq(p, std::make_index_sequence<5>{});
    Real sum = 0.0;
    for (Index j = 0; j < n_dim_; ++j) {
      const Real d = c_[j] - p[j];
      sum += d * d;
    }
    return sum;
  }
  void prefetch(Int k) const {
    __builtin_prefetch(x_ + static_cast<Index>(k - 1) * n_dim_);
    __builtin_prefetch(node_next_ + (k - 1));
  }
  void box(Real r, Index* lo, Index* hi) const {
    for (Index j = 0; j < n_dim_; ++j) {
      lo[j] = cell_of((c_[j] - r - grid_min_[j]) / cell_size_[j], n_cell_);
      hi[j] = reach_cell(c_[j] + r - grid_min_[j], cell_size_[j], n_cell_);
    }
  }
  Nearest search() const {
    return next_nearest(n_dim_, x_, center_, n_cell_, cell_size_, grid_min_, cell_head_,
                        node_next_, search_work_);
  }

 private:
  // The same sum as the loop, written out: from the first term, left to
  // right (a square is never -0, so 0 + d*d is d*d).
  template <std::size_t... J>
  Real sum_sq(const Real* p, std::index_sequence<J...>) const {
    return (... + ((c_[J] - p[J]) * (c_[J] - p[J])));
  }

  Int n_dim_;
  const Real* x_;
  Int center_;
  Int n_cell_;
  const Real* cell_size_;
  const Real* grid_min_;
  const Int* cell_head_;
  Int* node_next_;
  Real* search_work_;
  const Real* c_ = nullptr;  // coordinates of the centre node
  bool usable_ = false;
  Index start_[kMaxAxes] = {};
};

class NeighbourStream {
 public:
  static constexpr Index kMaxAxes = GridSpace::kMaxAxes;

  // `wanted`: the number of calls expected (more still work).
  NeighbourStream(Int n_dim, const Real* x, Int center, Int n_cell, const Real* cell_size,
                  const Real* grid_min, const Int* cell_head, Int* node_next,
                  Real* search_work, Index wanted = 101, Real* hint = nullptr);
  NeighbourStream(const NeighbourStream&) = delete;
  NeighbourStream& operator=(const NeighbourStream&) = delete;

  // Same result and the same mark as next_nearest() for the centre node
  // with the marks as they stand now (search_work aside), provided they
  // changed since the first call only through this stream.
  Nearest next() {
    called_ = true;
    return last_ = gathered_.next();
  }

  // Repeats the last call through next_nearest(), with the same result, so
  // that search_work holds what the searches would have left there.
  void settle();

 private:
  GridSpace space_;
  shared::BoundedNeighbours<GridSpace, kMaxAxes> gathered_;
  bool called_ = false;
  Nearest last_{0, 0.0};
};

}  // namespace tavik::mdim

#endif  // TAVIK_MDIM_NEIGHBOURS_H
