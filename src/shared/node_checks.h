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

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_NODE_CHECKS_H
