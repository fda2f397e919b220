// Neighbours of a node by distance for a whole search sequence, from one
// walk over the shells of cells around the node's cell.
//
// Arrays: x (n_dim x n_nodes), node_next (n_nodes), cell_head
// (n_cell^n_dim, first axis fastest). Work: the fixed storage of
// shared::GatheredNeighbours.
#include "mdim/neighbours.h"

#include <cmath>

namespace tavik::mdim {

GridSpace::GridSpace(Int n_dim, const Real* x, Int center, Int n_cell, const Real* cell_size,
                     const Real* grid_min, const Int* cell_head, Int* node_next,
                     Real* search_work)
    : n_dim_(n_dim), x_(x), center_(center), n_cell_(n_cell), cell_size_(cell_size),
      grid_min_(grid_min), cell_head_(cell_head), node_next_(node_next),
      search_work_(search_work) {
  // Where the search itself gives up at once, so does the stream; without
  // a finite offset the bounds of the gathering mean nothing.
  if (n_dim < 1 || n_dim > kMaxAxes || n_cell < 1 || cell_count(n_dim, n_cell) < 0 ||
      center < 1) {
    return;
  }
  c_ = x + static_cast<Index>(center - 1) * n_dim;
  for (Index j = 0; j < n_dim; ++j) {
    if (!(cell_size[j] > 0.0) || !std::isfinite(c_[j] - grid_min[j])) return;
    start_[j] = cell_of((c_[j] - grid_min[j]) / cell_size[j], n_cell);
  }
  usable_ = true;
}

NeighbourStream::NeighbourStream(Int n_dim, const Real* x, Int center, Int n_cell,
                                 const Real* cell_size, const Real* grid_min,
                                 const Int* cell_head, Int* node_next, Real* search_work,
                                 Index wanted, Real* hint)
    : space_(n_dim, x, center, n_cell, cell_size, grid_min, cell_head, node_next, search_work),
      gathered_(space_, wanted, hint) {}

void NeighbourStream::settle() {
  if (!called_) return;
  Int* links = space_.links();
  if (last_.node != 0) links[last_.node - 1] = -links[last_.node - 1];
  space_.search();
}

}  // namespace tavik::mdim
