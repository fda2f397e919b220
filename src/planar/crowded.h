// Search sequences from nodes of a crowded cell (one holding far more nodes
// than the grid's mean), for the prepared fit: a finer grid over the nodes
// of the cell and of its eight neighbours gives the nearest of them without
// walking the cells' whole lists, in exactly the order nearest_unmarked()
// returns them.
//
// From a node of cell C the search starts in C: F, the first unmarked node
// of C's list, fixes the box B of cells within sqrt(d2(F)), and the answer
// is the nearest unmarked node of C and B, ties going to the node visited
// first (C, then the ring around it row by row, each list in order). While
// the nearest unmarked node of the block lies in C or B and nearer than
// any node outside the block can, it is that answer. CrowdedNeighbours
// hands out such answers and gives up at the first one it cannot prove;
// the caller's search goes on from the marks as they stand.
#ifndef TAVIK_PLANAR_CROWDED_H
#define TAVIK_PLANAR_CROWDED_H

#include <cstdint>
#include <vector>

#include "boundary/conventions.h"
#include "planar/grid.h"

namespace tavik::planar {

// A finer grid over the nodes of one cell of the main grid and of the
// cells around it.
struct CrowdedCell {
  Index i = 0, j = 0;   // the cell in the main grid (1-based)
  Index n_sub = 0;      // fine cells per side
  GridFrame frame;      // corner and sizes of the fine cells
  std::vector<Int> start;  // per fine cell its first entry, then the end
  std::vector<Int> node;   // nodes per fine cell, in visiting order
  std::vector<std::int64_t> rank;  // their places in the search's visiting order
  std::vector<Int> cell_i, cell_j;  // their cells in the main grid
  std::vector<Int> own;    // the cell's own list, in order
};

// Lists of more nodes than this get a finer grid.
constexpr Index kCrowdedList = 256;

// Builds the finer grid of cell (i, j) of the main grid (n_cell per side,
// lists cell_head and node_next); false (nothing usable) when a list does
// not end within n_nodes steps or the nodes share an x or a y value.
bool build_crowded_cell(Index i, Index j, Int n_cell, const Int* cell_head, Int n_nodes,
                        const Real* x, const Real* y, const Int* node_next, CrowdedCell& out);

// The finer grid of each crowded cell in turn, for a fit that takes the
// nodes in cell order: built at the first node of a cell that holds more
// than kCrowdedList nodes and kept while the nodes stay in that cell.
class CrowdedCells {
 public:
  CrowdedCells(const Real* x, const Real* y, Int n_nodes, Int n_cell, const GridFrame& grid)
      : x_(x), y_(y), n_nodes_(n_nodes), n_cell_(n_cell), grid_(grid) {}
  CrowdedCells(const CrowdedCells&) = delete;
  CrowdedCells& operator=(const CrowdedCells&) = delete;

  // The finer grid over node k's cell, or null when the cell is not crowded
  // or none can be built; cell_head and node_next are the grid's lists
  // (without marks).
  const CrowdedCell* for_node(Int k, const Int* cell_head, const Int* node_next);

  // Whether these are the nodes and the grid the finer grids refine.
  bool serves(const Real* x, const Real* y, Int n_nodes, Int n_cell, const GridFrame& grid) const {
    return x == x_ && y == y_ && n_nodes == n_nodes_ && n_cell == n_cell_ &&
           grid.x_min == grid_.x_min && grid.y_min == grid_.y_min &&
           grid.cell_dx == grid_.cell_dx && grid.cell_dy == grid_.cell_dy;
  }

 private:
  const Real* x_;
  const Real* y_;
  Int n_nodes_;
  Int n_cell_;
  GridFrame grid_;
  CrowdedCell cell_;
  Index built_for_ = -1;  // element of the cell `cell_` refines
  Index tried_ = -1;      // element of the last cell looked at
};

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
  // True once the try is over (or never began): next() gives nothing more.
  bool given_up() const { return given_up_; }

 private:
  bool gather();
  bool in_box(Int entry) const;

  const CrowdedCell* cell_;
  Real qx_, qy_;
  const Real* x_;
  const Real* y_;
  Int* node_next_;
  Int n_cell_;
  GridFrame grid_;
  Real outside_sq_ = -1.0;  // no node outside the block is nearer
  Index first_own_ = 0;     // F: the first unmarked node of the cell's list
  Index box_of_ = -1;
  Index box_lo_[2] = {0, 0};
  Index box_hi_[2] = {0, 0};
  Index wanted_;
  bool given_up_ = false;
  bool gathered_ = false;
  Index size_ = 0;
  Index n_sorted_ = 0;
  Index next_sorted_ = 0;
  Real dist_sq_[kHeld];
  Int node_[kHeld];
  Int entry_[kHeld];  // the entry of the fine grid
  Int sorted_[kHeld];
};

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_CROWDED_H
