// Neighbours of one query point in order of distance, gathered from the
// spatial cell grid once for a whole search sequence.
//
// Repeated nearest_unmarked() calls from one point each walk the shells of
// cells around the point's cell again. NeighbourStream returns call after
// call the very node and squared distance such a call would return, and
// marks it the same way, from one walk: the nodes of the shells 0..L are
// kept in visiting order (shell, then k, j, i, then list order) with their
// squared distances, and a sorted view by (squared distance, visiting
// position) answers each call. A call of the search, given the marks, keeps
// the first node met with the smallest squared distance among F (the first
// unmarked node in visiting order), the rest of F's cell and the unmarked
// nodes of the box of cells within sqrt(d2(F)); the nearest held node of
// that set is the answer once no node beyond the shells held can be as
// near, else the next shell is gathered. When the fixed storage is full,
// every further call goes to nearest_unmarked().
#ifndef TAVIK_TRIVARIATE_NEIGHBOURS_H
#define TAVIK_TRIVARIATE_NEIGHBOURS_H

#include "trivariate/common.h"
#include "trivariate/grid.h"

namespace tavik::trivariate {

class NeighbourStream {
 public:
  NeighbourStream(Real qx, Real qy, Real qz, const Real* x, const Real* y, const Real* z,
                  Int n_cell, const Int* cell_head, Int* node_next, const Real* grid_min,
                  const Real* cell_size);
  NeighbourStream(const NeighbourStream&) = delete;
  NeighbourStream& operator=(const NeighbourStream&) = delete;

  // Same result and the same mark as nearest_unmarked() from the query
  // point with the marks as they stand now.
  Nearest next();

  bool handed_over() const { return handed_over_; }

  static constexpr Index kCapacity = 4096;

 private:
  bool marked(Index e) const { return node_next_[node_[e] - 1] < 0; }
  bool covers_grid() const;
  Real outside_bound_sq() const;
  bool grow();
  void add_cell(Index i, Index j, Index k, bool& fits);
  void sort_more();
  Nearest search() const;
  Nearest hand_over();

  const Real q_[3];
  const Real* x_;
  const Real* y_;
  const Real* z_;
  const Int n_cell_;
  const Int* cell_head_;
  Int* node_next_;
  const Real* grid_min_;
  const Real* cell_size_;
  Real delta_[3] = {0.0, 0.0, 0.0};
  Index c0_[3] = {1, 1, 1};
  Index rings_ = -1;
  Index size_ = 0;
  Index visit_head_ = 0;
  Index sorted_ = 0;
  Index sorted_head_ = 0;
  bool handed_over_ = false;
  Real dist_sq_[kCapacity];
  Int node_[kCapacity];
  Index cell_[kCapacity];  // cell offset, 0-based
  Int order_[kCapacity];
};

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_NEIGHBOURS_H
