// Uniform cell grid over three-dimensional nodes and the search for the
// nearest unmarked node.
//
// The grid has n_cell cells per axis over the bounding box of the nodes.
// grid_min[3] is the lower corner, cell_size[3] the cell extents; cell_head
// (n_cell^3 entries, column-major with i along x fastest) holds the first
// node of each cell or 0; node_next[m] is the node after m in its cell, the
// last node of a list linking to itself. A node is marked while its
// node_next entry is negated. All node indices are 1-based.
#ifndef TAVIK_TRIVARIATE_GRID_H
#define TAVIK_TRIVARIATE_GRID_H

#include "trivariate/common.h"

namespace tavik::trivariate {


// Bins nodes 1..n_nodes into the grid. Returns kStoreBadCount (nothing
// written) when n_cell is outside 1..max_cells_per_axis or n_nodes < 2;
// kStoreDegenerate (grid_min and cell_size written, lists untouched) when
// an extent is zero or not finite.
Int store_grid(Int n_nodes, const Real* x, const Real* y, const Real* z, Int n_cell,
               Int* cell_head, Int* node_next, Real* grid_min, Real* cell_size);

struct Nearest {
  Int node;      // 0 when there is none
  Real dist_sq;  // 0 when there is none
};

// The unmarked node nearest to (qx, qy, qz), which is then marked. Cells are
// visited in shells around the cell of the query point, k then j then i
// ascending within a shell; among equal distances the first visited wins.
Nearest nearest_unmarked(Real qx, Real qy, Real qz, const Real* x, const Real* y,
                         const Real* z, Int n_cell, const Int* cell_head, Int* node_next,
                         const Real* grid_min, const Real* cell_size);

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_GRID_H
