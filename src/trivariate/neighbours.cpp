// Neighbours of a query point by distance for a whole search sequence, from
// one walk over the shells of cells around the point's cell.
//
// Arrays: x, y, z, node_next (n_nodes); cell_head (n_cell^3, i fastest).
// Work: the fixed storage of shared::GatheredNeighbours.
#include "trivariate/neighbours.h"

#include <cmath>

namespace tavik::trivariate {

SpatialSpace::SpatialSpace(Real qx, Real qy, Real qz, const Real* x, const Real* y,
                           const Real* z, Int n_cell, const Int* cell_head, Int* node_next,
                           const Real* grid_min, const Real* cell_size)
    : q_{qx, qy, qz}, x_(x), y_(y), z_(z), n_cell_(n_cell), cell_head_(cell_head),
      node_next_(node_next), grid_min_(grid_min), cell_size_(cell_size) {
  // Where the search itself gives up at once, so does the stream; without
  // a finite offset the bounds of the gathering mean nothing.
  if (!cell_count_ok(n_cell) || !extent_ok(cell_size[0]) || !extent_ok(cell_size[1]) ||
      !extent_ok(cell_size[2])) {
    return;
  }
  usable_ = true;
  for (int a = 0; a < 3; ++a) {
    delta_[a] = q_[a] - grid_min[a];
    start_[a] = cell_of(delta_[a] / cell_size[a], n_cell);
    if (!std::isfinite(delta_[a])) usable_ = false;
  }
}

NeighbourStream::NeighbourStream(Real qx, Real qy, Real qz, const Real* x, const Real* y,
                                 const Real* z, Int n_cell, const Int* cell_head,
                                 Int* node_next, const Real* grid_min, const Real* cell_size,
                                 Index wanted, Real* hint)
    : gathered_(SpatialSpace(qx, qy, qz, x, y, z, n_cell, cell_head, node_next, grid_min,
                             cell_size),
                wanted, hint) {}

}  // namespace tavik::trivariate
