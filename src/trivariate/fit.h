// Fit of the trivariate modified quadratic Shepard interpolant.
//
// For every node k the fit finds the nearest neighbours through the cell
// grid, fixes the squared radius of influence radius_sq[k] and a fit radius,
// and solves a weighted least-squares problem for the quadratic
//   Q_k = f(k) + c1 dx^2 + c2 dx dy + c3 dy^2 + c4 dx dz + c5 dy dz + c6 dz^2
//         + c7 dx + c8 dy + c9 dz
// whose coefficients c1..c9 form column k of coef (9 x n_nodes,
// column-major). The system is reduced by plane rotations one equation at a
// time; an ill-conditioned system is enlarged by further neighbours and, at
// the candidate limit, damped on its quadratic terms.
#ifndef TAVIK_TRIVARIATE_FIT_H
#define TAVIK_TRIVARIATE_FIT_H

#include "trivariate/common.h"

namespace tavik::trivariate {

struct FitOutputs {
  Int* cell_head;   // n_cell^3
  Int* node_next;   // n_nodes
  Real* grid_min;   // 3
  Real* cell_size;  // 3
  Real* radius_max;
  Real* radius_sq;  // n_nodes
  Real* coef;       // 9 x n_nodes
};

// How each node's neighbours are collected: kGathered from one walk over
// the cells around the node (the default), kCellByCell by one
// nearest_unmarked() search per neighbour. Both give the same neighbours in
// the same order.
enum class SearchPath { kGathered, kCellByCell };

// Outcome of the fit of one node.
struct NodeFit {
  Int status = kFitOk;        // kFitOk, kFitDuplicate or kFitIllConditioned
  bool radius_fixed = false;  // radius_sq holds the squared radius of influence
  Real radius_sq = 0.0;
  Real coef[9] = {};          // c1..c9 (on kFitOk)
};

// Fits node k (1-based) on a built, unmarked grid whose corner and cell
// extents are corner and extent; limit is min(40, n_nodes - 1). On kFitOk
// the grid is left unmarked; on failure node k and its collected
// neighbours stay marked. reach_hint, when given, carries the squared
// neighbour bound from node to node (see shared/bounded_neighbours.h): the
// same results, found faster for nodes taken in cell order.
NodeFit fit_node(Index k, const Real* x, const Real* y, const Real* z, const Real* f,
                 Index limit, Int n_fit, Int n_weight, Int n_cell, const Int* cell_head,
                 Int* node_next, const Real* corner, const Real* extent,
                 SearchPath path = SearchPath::kGathered, Real* reach_hint = nullptr);

Int fit_nodal_functions(Int n_nodes, const Real* x, const Real* y, const Real* z, const Real* f,
                        Int n_fit, Int n_weight, Int n_cell, const FitOutputs& out,
                        SearchPath path = SearchPath::kGathered);

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_FIT_H
