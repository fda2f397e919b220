// Evaluation of the fitted trivariate interpolant
//   F(p) = sum_l w_l Q_l(p) / sum_l w_l,   w_l = (1/d_l - 1/R_l)^2,
// over the nodes l whose radius of influence R_l (R_l^2 = radius_sq[l])
// strictly contains p, d_l being the distance from p to node l. F is the
// data value at a node and 0 where no node reaches. The contributing nodes
// are found by walking the cells within radius_max of p.
#ifndef TAVIK_TRIVARIATE_EVALUATION_H
#define TAVIK_TRIVARIATE_EVALUATION_H

#include "trivariate/common.h"

namespace tavik::trivariate {

// The arrays of a successful fit, read only.
struct Interpolant {
  Int n_nodes;
  const Real* x;
  const Real* y;
  const Real* z;
  const Real* f;
  Int n_cell;
  const Int* cell_head;
  const Int* node_next;
  const Real* grid_min;
  const Real* cell_size;
  Real radius_max;
  const Real* radius_sq;
  const Real* coef;  // 9 x n_nodes
};


struct ValueGradient {
  Real value, grad_x, grad_y, grad_z;
};

// Cells an evaluation walks: kBox every cell of the cube of half-width
// radius_max around the point (the default, for any radius_max a caller
// passes), kBall only those that reach within radius_max of it. The two give
// the same bits when no squared radius exceeds radius_max^2, as after a fit;
// the batch routines, which evaluate their own fit, take kBall.
enum class EvalPath { kBall, kBox };

// Value at (px, py, pz); 0 for invalid input or a point no node reaches.
Real interpolate(const Interpolant& s, Real px, Real py, Real pz,
                 EvalPath path = EvalPath::kBox);

// Value and gradient. kEvalInvalid leaves `out` untouched;
// kEvalUncovered sets it to zeros.
Int interpolate_gradient(const Interpolant& s, Real px, Real py, Real pz, ValueGradient& out,
                         EvalPath path = EvalPath::kBox);

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_EVALUATION_H
