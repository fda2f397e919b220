// Search sequences from nodes of a crowded cell (one holding far more nodes
// than the grid's mean), for the prepared fit: a finer grid over the cell's
// own nodes gives the nearest of them without walking the cell's whole
// list, in exactly the order nearest_unmarked() returns them.
//
// From a node of cell C the search starts in C, so the first unmarked node
// of C's list decides the box and every unmarked node of C is looked at:
// while the nearest unmarked node of C is nearer than any node outside C
// can be, it is the answer, ties going to the earlier node of C's list.
// CrowdedNeighbours hands out such answers and gives up at the first one it
// cannot prove; the caller's search goes on from the marks as they stand.
#ifndef TAVIK_PLANAR_CROWDED_H
#define TAVIK_PLANAR_CROWDED_H

#include <vector>

#include "boundary/conventions.h"
#include "planar/grid.h"

namespace tavik::planar {

// A finer grid over the nodes of one cell of the main grid.
struct CrowdedCell {
  Index i = 0, j = 0;   // the cell in the main grid (1-based)
  Index n_sub = 0;      // fine cells per side
  GridFrame frame;      // corner and sizes of the fine cells
  std::vector<Int> start;  // per fine cell its first entry, then the end
  std::vector<Int> node;   // nodes per fine cell, in the order of C's list
  std::vector<Int> rank;   // their positions in C's list
};

// Lists of more nodes than this get a finer grid.
constexpr Index kCrowdedList = 256;

// Builds the finer grid of cell (i, j) whose list starts at `head`; false
// (nothing usable) when the list does not end within n_nodes steps or its
// nodes share an x or a y value.
bool build_crowded_cell(Index i, Index j, Int head, Int n_nodes, const Real* x, const Real* y,
                        const Int* node_next, CrowdedCell& out);

class CrowdedNeighbours {
 public:
  static constexpr Index kHeld = 512;

  // The sequence from (qx, qy), a point of the cell that `cell` refines;
  // with cell null every call gives up.
  CrowdedNeighbours(const CrowdedCell* cell, Real qx, Real qy, const Real* x, const Real* y,
                    Int* node_next, Int n_cell, const GridFrame& grid, Index wanted);
  CrowdedNeighbours(const CrowdedNeighbours&) = delete;
  CrowdedNeighbours& operator=(const CrowdedNeighbours&) = delete;

  // The next answer, marked; false (nothing marked) once the try is over.
  bool next(Nearest& out);

 private:
  bool gather();

  const CrowdedCell* cell_;
  Real qx_, qy_;
  const Real* x_;
  const Real* y_;
  Int* node_next_;
  Real outside_cell_sq_ = -1.0;  // no node outside the cell is nearer
  Index wanted_;
  bool given_up_ = false;
  bool gathered_ = false;
  Index size_ = 0;
  Index n_sorted_ = 0;
  Index next_sorted_ = 0;
  Real dist_sq_[kHeld];
  Int node_[kHeld];
  Int rank_[kHeld];
  Int sorted_[kHeld];
};

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_CROWDED_H
