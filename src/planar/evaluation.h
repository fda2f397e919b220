// Evaluation of the fitted planar interpolant
//   P(u, v) = sum_k w_k Q_k(u, v) / sum_k w_k,  w_k = ((R_k - d_k) / (R_k d_k))^2
// over the nodes whose radius of influence R_k exceeds their distance d_k to
// the point, and of its gradient.
#ifndef TAVIK_PLANAR_EVALUATION_H
#define TAVIK_PLANAR_EVALUATION_H

#include "boundary/conventions.h"
#include "planar/grid.h"

namespace tavik::planar {

// Read-only view of a fitted interpolant: the nodes and what the fit wrote.
struct Interpolant {
  Int n_nodes;
  const Real* x;
  const Real* y;
  const Real* f;
  Int n_cell;
  const Int* cell_head;
  const Int* node_next;
  GridFrame grid;
  Real radius_max;
  const Real* radius_sq;
  const Real* coef;  // 5 x n_nodes
};

struct ValueGradient {
  Real value = 0.0;
  Real grad_x = 0.0;
  Real grad_y = 0.0;
};

// Cells an evaluation walks: kBox every cell of the square of half-width
// radius_max around the point (the default, for any radius_max a caller
// passes), kDisc only those that reach within radius_max of it. The two give
// the same bits when no squared radius exceeds radius_max^2, as after a fit;
// the batch routines, which evaluate their own fit, take kDisc.
enum class EvalPath { kDisc, kBox };

// Value at (u, v); 0 for an unusable interpolant and for a point that no
// radius of influence covers (also a NaN or infinite point).
Real interpolant_value(const Interpolant& p, Real u, Real v, EvalPath path = EvalPath::kBox);

// Value and gradient at (u, v). kEvalInvalid leaves out untouched;
// kEvalUncovered sets it to zeros.
Int interpolant_gradient(const Interpolant& p, Real u, Real v, ValueGradient& out,
                         EvalPath path = EvalPath::kBox);

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_EVALUATION_H
