// Fit of the planar modified quadratic Shepard interpolant: per node a
// radius of influence and a quadratic nodal function fitted by weighted
// least squares over its nearest neighbours.
#ifndef TAVIK_PLANAR_FIT_H
#define TAVIK_PLANAR_FIT_H

#include "boundary/conventions.h"
#include "planar/crowded.h"
#include "planar/grid.h"

namespace tavik::planar {

// Relative gap below which two successive squared distances count as equal.
constexpr Real kTieTol = single_precision(1e-5);
// Growth of the last squared distance when the neighbour limit is reached.
constexpr Real kRadiusGrowth = single_precision(1.1);
// Smallest acceptable (smallest diagonal entry of the factor) x fit radius.
constexpr Real kCondTol = 1.0 / 67108864.0;  // 2^-26
// Most neighbours a node may collect.
constexpr Int kCandidateCap = 40;
// Coefficients per node: c_xx, c_xy, c_yy, c_x, c_y.
constexpr Int kCoefPerNode = 5;

// Everything a fit produces besides the arrays it fills in place.
struct FitFrame {
  GridFrame grid;         // written on kFitOk and kFitIllConditioned
  Real radius_max = 0.0;  // written on kFitOk
};

// How a node's neighbours are collected: kGathered from one walk over the
// cells around the node (the default), kCellByCell by one nearest_unmarked()
// search per neighbour. Both give the same neighbours in the same order.
enum class SearchPath { kGathered, kCellByCell };

// Outcome of the fit of one node.
struct NodeFit {
  Int status = kFitOk;           // kFitOk, kFitDuplicate or kFitIllConditioned
  bool radius_fixed = false;     // radius_sq holds the radius of influence
  Real radius_sq = 0.0;          // R_k^2
  Real fit_radius = 0.0;         // final radius of the least-squares weights
  Real mean_dist_sq = 0.0;       // scale of the quadratic unknowns
  Int equation_count = 0;        // equations in the system
  Int candidate_count = 0;       // neighbours collected (and marked while fitting)
  bool damped = false;           // damping rows were added
  Real reach_sq = 0.0;           // largest squared distance a search returned
  Real coef[kCoefPerNode] = {};  // c_xx, c_xy, c_yy, c_x, c_y (on kFitOk)
};

// Fits node k (1-based) on a built, unmarked grid. limit is the neighbour
// limit min(40, n_nodes - 1). On kFitOk the grid is left unmarked; on
// failure node k and its collected neighbours stay marked. `crowded`, when
// not null, refines the cell of node k (gathered path only).
NodeFit fit_node(Int k, const Real* x, const Real* y, const Real* f, Int limit, Int n_fit,
                 Int n_weight, Int n_cell, const Int* cell_head, Int* node_next,
                 const GridFrame& grid, SearchPath path = SearchPath::kGathered,
                 const CrowdedCell* crowded = nullptr);

// Builds the grid into cell_head/node_next and, node by node, radius_sq(k)
// and column k of coef (5 x n_nodes, column-major). On failure the arrays
// hold what was written up to the failing node (see FitStatus).
Int fit_planar(Int n_nodes, const Real* x, const Real* y, const Real* f, Int n_fit,
               Int n_weight, Int n_cell, Int* cell_head, Int* node_next, FitFrame& out,
               Real* radius_sq, Real* coef, SearchPath path = SearchPath::kGathered);

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_FIT_H
