// Neighbours of one node in order of distance, gathered from the
// m-dimensional cell grid once for a whole search sequence.
//
// Repeated next_nearest() calls for one centre node each walk the shells of
// cells around the node's cell again. NeighbourStream returns call after
// call the very node and squared distance such a call would return, and
// marks it the same way, from one walk: the nodes of the shells 0..L are
// kept in visiting order (shell, then odometer order with the first axis
// fastest, then list order) with their squared distances, and a sorted view
// by (squared distance, visiting position) answers each call. A call of the
// search, given the marks, keeps the first node met with the smallest
// squared distance among F (the first unmarked node in visiting order), the
// rest of F's cell and the unmarked nodes of the box of cells within
// sqrt(d2(F)); the nearest held node of that set is the answer once no node
// beyond the shells held can be as near, else the next shell is gathered.
// When the fixed storage is full, or for more than kMaxAxes axes, every call
// goes to next_nearest().
//
// The stream does not write search_work; after the last call of a sequence
// settle() repeats that call with next_nearest() so that search_work ends
// as the searches themselves would leave it.
#ifndef TAVIK_MDIM_NEIGHBOURS_H
#define TAVIK_MDIM_NEIGHBOURS_H

#include "mdim/mdim.h"

namespace tavik::mdim {

class NeighbourStream {
 public:
  static constexpr Index kCapacity = 2048;
  static constexpr Index kMaxAxes = 12;

  NeighbourStream(Int n_dim, const Real* x, Int center, Int n_cell, const Real* cell_size,
                  const Real* grid_min, const Int* cell_head, Int* node_next,
                  Real* search_work);
  NeighbourStream(const NeighbourStream&) = delete;
  NeighbourStream& operator=(const NeighbourStream&) = delete;

  // Same result and the same mark as next_nearest() for the centre node
  // with the marks as they stand now (search_work aside).
  Nearest next();

  // Repeats the last call through next_nearest(), with the same result, so
  // that search_work holds what the searches would have left there.
  void settle();

 private:
  bool marked(Index e) const { return node_next_[node_[e] - 1] < 0; }
  bool covers_grid() const;
  Real outside_bound_sq() const;
  bool grow();
  void add_cell(Index element, bool& fits);
  void sort_more();
  Nearest search();
  Nearest hand_over();

  const Int n_dim_;
  const Real* x_;
  const Int center_;
  const Int n_cell_;
  const Real* cell_size_;
  const Real* grid_min_;
  const Int* cell_head_;
  Int* node_next_;
  Real* search_work_;
  Index start_[kMaxAxes] = {};
  Index rings_ = -1;
  Index size_ = 0;
  Index visit_head_ = 0;
  Index sorted_ = 0;
  Index sorted_head_ = 0;
  bool handed_over_ = false;
  bool called_ = false;
  Nearest last_{0, 0.0};
  Real dist_sq_[kCapacity];
  Int node_[kCapacity];
  Index cell_[kCapacity];  // element number of the node's cell
  Int order_[kCapacity];
};

}  // namespace tavik::mdim

#endif  // TAVIK_MDIM_NEIGHBOURS_H
