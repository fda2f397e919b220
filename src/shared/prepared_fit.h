// A prepared fit as the private entry points hand it to the numerics, read
// once from the R layer's list: the nodes with the frame of their cell
// grid and, once fitted, the fitted arrays and the evaluation index. The
// pointers are into arrays the caller owns; coordinates and coefficients
// are in the family's layout (n x d and n_coef x n, or d x n and
// n x n_coef in the m-dimensional family).
#ifndef TAVIK_SHARED_PREPARED_FIT_H
#define TAVIK_SHARED_PREPARED_FIT_H

#include "boundary/conventions.h"

namespace tavik::shared {

struct PreparedFit {
  Index n = 0;       // nodes
  Index n_dim = 0;
  Index n_cell = 0;  // cells per axis of the fit's cell grid
  const Real* nodes = nullptr;
  const Real* f = nullptr;
  const Real* grid_min = nullptr;   // nullptr for nodes without a cell grid
  const Real* cell_size = nullptr;
  // Before the finish, the nodes in internal order: the caller's number of
  // the node at each position (1-based).
  const Int* order = nullptr;
  // After it, the nodes in the index's order: the internal position of the
  // node at each (0-based), the fitted arrays, the largest radius and the
  // boxes of the index.
  const Int* rank = nullptr;
  const Real* radius_sq = nullptr;
  const Real* coef = nullptr;
  Real radius_max = 0.0;
  const Real* tree_boxes = nullptr;
};

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_PREPARED_FIT_H
