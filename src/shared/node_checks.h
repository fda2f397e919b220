// Checks of the nodes of a fit before it: rows of coordinates that repeat,
// and rows that share a cell of a fine grid. Coordinates are n x d,
// column-major, finite.
#ifndef TAVIK_SHARED_NODE_CHECKS_H
#define TAVIK_SHARED_NODE_CHECKS_H

#include "boundary/conventions.h"

namespace tavik::shared {

// True when two rows are equal (compared with ==, so 0 and -0 match).
bool has_equal_rows(Index n, Index d, const Real* x);

// shared[r] = 1 when the cell floor((x - lo[j]) / step[j] + shift) of row r
// along every axis j is also the cell of another row, else 0.
void mark_rows_sharing_cells(Index n, Index d, const Real* x, const Real* lo, const Real* step,
                             Real shift, int* shared);

// Smallest and largest value of each column, as R's range() gives them for
// values that are not NaN: the first value, then any strictly beyond it
// (so of 0 and -0 the first met). False (nothing written) when a column
// holds a NaN.
bool column_bounds(Index n, Index d, const Real* x, Real* lower, Real* upper);

// Sum over the rows of the number of rows in the row's cell of a grid of
// n_cell cells per axis from lo with cells of side size[j] (cell
// min(floor((x - lo) / size), n_cell - 1) per axis), divided by n: the mean
// crowding of a node's cell, the node included. Rows outside the grid's
// cells count for nothing. The grid has at most max_cells cells; -1 when
// more.
Real cell_crowding(Index n, Index d, const Real* x, const Real* lo, const Real* size,
                   Index n_cell, Index max_cells);

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_NODE_CHECKS_H
