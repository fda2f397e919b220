// Neighbours of one query point in order of distance, gathered from the
// planar cell grid once for a whole search sequence (see
// shared/gathered_neighbours.h): call after call the node, squared distance
// and mark that nearest_unmarked() would give, in fixed storage whatever
// the number of nodes in a cell.
#ifndef TAVIK_PLANAR_NEIGHBOURS_H
#define TAVIK_PLANAR_NEIGHBOURS_H

#include "boundary/conventions.h"
#include "planar/grid.h"
#include "shared/gathered_neighbours.h"
#include "shared/sorted_neighbours.h"

namespace tavik::planar {

// The planar grid as the gathered search sees it.
class PlanarSpace {
 public:
  using Nearest = planar::Nearest;

  PlanarSpace(Real qx, Real qy, const Real* x, const Real* y, Int n_cell, const Int* cell_head,
              Int* node_next, const GridFrame& frame);

  // Whether the search itself does more than give up at once.
  bool usable() const { return usable_; }

  Index axes() const { return 2; }
  Index n_cell() const { return n_cell_; }
  Index start(Index j) const { return start_[j]; }
  Real delta(Index j) const { return delta_[j]; }
  Real size(Index j) const { return j == 0 ? frame_.cell_dx : frame_.cell_dy; }
  Int head(Index element) const { return cell_head_[element]; }
  Int* links() const { return node_next_; }
  Real dist_sq(Int m) const {
    const Real ddx = x_[m - 1] - qx_;
    const Real ddy = y_[m - 1] - qy_;
    return ddx * ddx + ddy * ddy;
  }
  void prefetch(Int m) const {
    __builtin_prefetch(x_ + (m - 1));
    __builtin_prefetch(y_ + (m - 1));
    __builtin_prefetch(node_next_ + (m - 1));
  }
  void box(Real r, Index* lo, Index* hi) const {
    lo[0] = cell_of((delta_[0] - r) / frame_.cell_dx, n_cell_);
    hi[0] = cell_of((delta_[0] + r) / frame_.cell_dx, n_cell_);
    lo[1] = cell_of((delta_[1] - r) / frame_.cell_dy, n_cell_);
    hi[1] = cell_of((delta_[1] + r) / frame_.cell_dy, n_cell_);
  }
  Nearest search() const {
    return nearest_unmarked(qx_, qy_, x_, y_, n_cell_, cell_head_, node_next_, frame_);
  }

 private:
  Real qx_, qy_;
  const Real* x_;
  const Real* y_;
  Int n_cell_;
  const Int* cell_head_;
  Int* node_next_;
  GridFrame frame_;
  bool usable_ = false;
  Real delta_[2] = {0.0, 0.0};
  Index start_[2] = {1, 1};
};

class NeighbourStream {
 public:
  // `wanted`: the number of calls expected (more still work).
  NeighbourStream(Real qx, Real qy, const Real* x, const Real* y, Int n_cell,
                  const Int* cell_head, Int* node_next, const GridFrame& frame,
                  Index wanted = 41);
  // The same from the space of the query point.
  NeighbourStream(const PlanarSpace& space, Index wanted);
  NeighbourStream(const NeighbourStream&) = delete;
  NeighbourStream& operator=(const NeighbourStream&) = delete;

  // Same result and the same mark as nearest_unmarked() from the query
  // point with the marks as they stand now, provided they changed since
  // the first call only through this stream.
  Nearest next() {
    Nearest out;
    if (!sorted_.given_up() && sorted_.next(out)) return out;
    return gathered_.next();
  }

  // True once the stream hands every call to nearest_unmarked().
  bool handed_over() const { return gathered_.handed_over(); }

 private:
  shared::SortedNeighbours<PlanarSpace, 2> sorted_;
  shared::GatheredNeighbours<PlanarSpace, 2> gathered_;
};

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_NEIGHBOURS_H
