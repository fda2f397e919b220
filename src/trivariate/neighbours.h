// Neighbours of one query point in order of distance, gathered from the
// spatial cell grid once for a whole search sequence (see
// shared/bounded_neighbours.h): call after call the node, squared distance
// and mark that nearest_unmarked() would give, in fixed storage whatever
// the number of nodes in a cell.
#ifndef TAVIK_TRIVARIATE_NEIGHBOURS_H
#define TAVIK_TRIVARIATE_NEIGHBOURS_H

#include "shared/bounded_neighbours.h"
#include "trivariate/common.h"
#include "trivariate/grid.h"

namespace tavik::trivariate {

// The spatial grid as the gathered search sees it.
class SpatialSpace {
 public:
  using Nearest = trivariate::Nearest;

  SpatialSpace(Real qx, Real qy, Real qz, const Real* x, const Real* y, const Real* z,
               Int n_cell, const Int* cell_head, Int* node_next, const Real* grid_min,
               const Real* cell_size);

  bool usable() const { return usable_; }
  Index axes() const { return 3; }
  Index n_cell() const { return n_cell_; }
  Index start(Index j) const { return start_[j]; }
  Real delta(Index j) const { return delta_[j]; }
  Real size(Index j) const { return cell_size_[j]; }
  Int head(Index element) const { return cell_head_[element]; }
  Int* links() const { return node_next_; }
  Real dist_sq(Int m) const {
    return squared_distance(x_[m - 1] - q_[0], y_[m - 1] - q_[1], z_[m - 1] - q_[2]);
  }
  void prefetch(Int m) const {
    __builtin_prefetch(x_ + (m - 1));
    __builtin_prefetch(y_ + (m - 1));
    __builtin_prefetch(z_ + (m - 1));
    __builtin_prefetch(node_next_ + (m - 1));
  }
  void box(Real r, Index* lo, Index* hi) const {
    for (int a = 0; a < 3; ++a) {
      lo[a] = cell_of((delta_[a] - r) / cell_size_[a], n_cell_);
      hi[a] = cell_of((delta_[a] + r) / cell_size_[a], n_cell_);
    }
  }
  Nearest search() const {
    return nearest_unmarked(q_[0], q_[1], q_[2], x_, y_, z_, n_cell_, cell_head_, node_next_,
                            grid_min_, cell_size_);
  }

 private:
  Real q_[3];
  const Real* x_;
  const Real* y_;
  const Real* z_;
  Int n_cell_;
  const Int* cell_head_;
  Int* node_next_;
  const Real* grid_min_;
  const Real* cell_size_;
  bool usable_ = false;
  Real delta_[3] = {0.0, 0.0, 0.0};
  Index start_[3] = {1, 1, 1};
};

class NeighbourStream {
 public:
  // `wanted`: the number of calls expected (more still work).
  NeighbourStream(Real qx, Real qy, Real qz, const Real* x, const Real* y, const Real* z,
                  Int n_cell, const Int* cell_head, Int* node_next, const Real* grid_min,
                  const Real* cell_size, Index wanted = 41);
  NeighbourStream(const NeighbourStream&) = delete;
  NeighbourStream& operator=(const NeighbourStream&) = delete;

  // Same result and the same mark as nearest_unmarked() from the query
  // point with the marks as they stand now, provided they changed since
  // the first call only through this stream.
  Nearest next() { return gathered_.next(); }


 private:
  shared::BoundedNeighbours<SpatialSpace, 3> gathered_;
};

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_NEIGHBOURS_H
