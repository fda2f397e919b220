// Tensor-product evaluation of several fields on one grid of levels: the
// weights of a point are formed once per dimension and every field is
// contracted with them (tensor_eval.h), so each field's value has the bits
// of an evaluation of that field alone. Grids without a cubic axis go
// field by field through evaluate_points(): their weights cost less than
// the cache misses of reading every field's grid at each point.
#ifndef TAVIK_GRID_TENSOR_FIELDS_H
#define TAVIK_GRID_TENSOR_FIELDS_H

#include "grid/tensor_eval.h"

namespace tavik::grid {

// grid.values holds n_fields grids one after another (n_star[d] values
// each); out[i + n_out * f] for points begin..end-1 and every field f.
void evaluate_field_points(const GridEvaluation& grid, Index n_fields, const Real* points,
                           Index n_out, Index begin, Index end, Real* out);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_TENSOR_FIELDS_H
