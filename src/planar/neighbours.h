// Neighbours of one query point in order of distance, gathered from the
// cell grid once for a whole search sequence.
//
// A search sequence calls nearest_unmarked() again and again from the same
// point; every call starts over at the point's cell and walks rings of cells
// outwards. NeighbourStream returns call after call the very node and
// squared distance that such a call would return, and marks it the same
// way, but walks each ring only once: the nodes of the rings 0..L around
// the start cell are kept in visiting order (ring, row j, column i, list
// order) together with their squared distances, and a sorted view of them
// by (squared distance, visiting position) answers each call.
//
// What one call of the search returns, given the marks at that moment: let
// F be the first unmarked node in visiting order and B the box of cells
// within sqrt(d2(F)) of the point (computed as the search computes it).
// The search examines F, the rest of F's cell and the unmarked nodes of the
// cells of B, and keeps the first one met with the smallest squared
// distance. The stream takes the same minimum over the same set: the
// nearest held node of that set is the answer once no node beyond the rings
// held can be as near (such a node would also be visited later); until
// then it gathers the next ring. When its fixed storage is full it hands
// every further call to nearest_unmarked().
#ifndef TAVIK_PLANAR_NEIGHBOURS_H
#define TAVIK_PLANAR_NEIGHBOURS_H

#include "boundary/conventions.h"
#include "planar/grid.h"

namespace tavik::planar {

class NeighbourStream {
 public:
  NeighbourStream(Real qx, Real qy, const Real* x, const Real* y, Int n_cell,
                  const Int* cell_head, Int* node_next, const GridFrame& frame);
  NeighbourStream(const NeighbourStream&) = delete;
  NeighbourStream& operator=(const NeighbourStream&) = delete;

  // Same result and the same mark as nearest_unmarked() from the query
  // point with the marks as they stand now.
  Nearest next();

  // True once the stream has handed over to nearest_unmarked().
  bool handed_over() const { return handed_over_; }

  // Nodes held at most; more rings than that are searched cell by cell.
  static constexpr Index kCapacity = 2048;

 private:
  bool marked(Index e) const { return node_next_[node_[e] - 1] < 0; }
  bool covers_grid() const;
  Real outside_bound_sq() const;
  bool grow();
  void add_cell(Index i, Index j, bool& fits);
  void sort_more();
  Nearest hand_over();

  const Real qx_, qy_;
  const Real* x_;
  const Real* y_;
  const Int n_cell_;
  const Int* cell_head_;
  Int* node_next_;
  const GridFrame frame_;
  Real delta_x_ = 0.0, delta_y_ = 0.0;
  Index i0_ = 1, j0_ = 1;
  Index rings_ = -1;       // rings 0..rings_ are held
  Index size_ = 0;         // nodes held
  Index visit_head_ = 0;   // no unmarked node before this visiting position
  Index sorted_ = 0;       // order_[0..sorted_) holds the smallest, sorted
  Index sorted_head_ = 0;  // no unmarked node before this sorted position
  bool handed_over_ = false;
  // Per visiting position: squared distance, node, cell.
  Real dist_sq_[kCapacity];
  Int node_[kCapacity];
  Int cell_i_[kCapacity];
  Int cell_j_[kCapacity];
  // Visiting positions by (squared distance, visiting position).
  Int order_[kCapacity];
};

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_NEIGHBOURS_H
