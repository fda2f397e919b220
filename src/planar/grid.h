// Uniform cell grid over planar nodes and the nearest-unmarked-node search.
//
// The bounding box of the nodes is split into n_cell x n_cell equal cells.
// cell_head (n_cell x n_cell, column-major, cell (i, j) at (i-1) + (j-1)*n_cell)
// holds the first node of each cell or 0; node_next (n_nodes) links every node
// to the next node of its cell in ascending index order, the last node of a
// list linking to itself. A node is "marked" while its node_next entry is
// negated; the search skips marked nodes and marks the node it returns.
#ifndef TAVIK_PLANAR_GRID_H
#define TAVIK_PLANAR_GRID_H

#include "boundary/conventions.h"
#include "shared/reach.h"
#include "shared/status.h"

namespace tavik::planar {

// Lower left corner and cell sizes of a grid.
struct GridFrame {
  Real x_min = 0.0;
  Real y_min = 0.0;
  Real cell_dx = 0.0;
  Real cell_dy = 0.0;
};

// A cell count whose n_cell x n_cell head array can exist (n_cell <= 46340).
inline bool cell_count_ok(Int n_cell) { return n_cell >= 1 && entries_fit(n_cell, n_cell); }

// Fills frame from the bounding box of the nodes, then cell_head and
// node_next. Bad counts (also an n_cell whose head array cannot exist)
// write nothing; a zero or non-finite extent (also any NaN or infinite
// coordinate) writes frame only.
Int build_grid(Int n_nodes, const Real* x, const Real* y, Int n_cell, Int* cell_head,
               Int* node_next, GridFrame& frame);

// True when the frame can locate points: finite corner and finite positive
// cell sizes.
inline bool frame_usable(const GridFrame& g) {
  return std::isfinite(g.x_min) && std::isfinite(g.y_min) && std::isfinite(g.cell_dx) &&
         std::isfinite(g.cell_dy) && g.cell_dx > 0.0 && g.cell_dy > 0.0;
}

// Clamped cell range along one axis of the cells that can hold a point
// within distance r of offset delta from the grid edge.
inline CellRange cells_within(Real delta, Real r, Real cell_size, Index n_cell) {
  Index lo = trunc_saturated((delta - r) / cell_size) + 1;
  Index hi = trunc_saturated((delta + r) / cell_size) + 1;
  if (lo < 1) lo = 1;
  if (hi > n_cell) hi = n_cell;
  return {lo, hi};
}

struct Nearest {
  Int node = 0;        // 0: none
  Real dist_sq = 0.0;  // 0 when node is 0
};

// Nearest unmarked node to (qx, qy), marked before it is returned. Returns
// {0, 0} and marks nothing when the grid is unusable, the query point is not
// finite or every node is marked.
Nearest nearest_unmarked(Real qx, Real qy, const Real* x, const Real* y, Int n_cell,
                         const Int* cell_head, Int* node_next, const GridFrame& frame);

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_GRID_H
