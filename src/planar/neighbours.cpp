// Neighbours of a query point by distance for a whole search sequence, from
// one walk over the rings of cells around the point's cell.
//
// Arrays: x, y, node_next (n_nodes); cell_head (n_cell x n_cell,
// column-major). Work: the fixed storage of shared::GatheredNeighbours.
#include "planar/neighbours.h"

namespace tavik::planar {

PlanarSpace::PlanarSpace(Real qx, Real qy, const Real* x, const Real* y, Int n_cell,
                         const Int* cell_head, Int* node_next, const GridFrame& frame)
    : qx_(qx), qy_(qy), x_(x), y_(y), n_cell_(n_cell), cell_head_(cell_head),
      node_next_(node_next), frame_(frame) {
  // Where the search itself gives up at once, so does the stream.
  usable_ = n_cell >= 1 && frame_usable(frame) && std::isfinite(qx) && std::isfinite(qy);
  if (!usable_) return;
  delta_[0] = qx - frame.x_min;
  delta_[1] = qy - frame.y_min;
  start_[0] = cell_of(delta_[0] / frame.cell_dx, n_cell);
  start_[1] = cell_of(delta_[1] / frame.cell_dy, n_cell);
}

NeighbourStream::NeighbourStream(Real qx, Real qy, const Real* x, const Real* y, Int n_cell,
                                 const Int* cell_head, Int* node_next, const GridFrame& frame,
                                 Index wanted)
    : NeighbourStream(PlanarSpace(qx, qy, x, y, n_cell, cell_head, node_next, frame), wanted) {}

NeighbourStream::NeighbourStream(const PlanarSpace& space, Index wanted)
    : sorted_(space, wanted), gathered_(space, wanted) {}

}  // namespace tavik::planar
