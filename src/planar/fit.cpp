// Planar nodal-function fit.
//
// For node k the nearest other nodes are collected in order of distance
// through the cell grid. Two radii are fixed from their squared distances:
// the radius of influence R_k (stored squared in radius_sq(k)) and the fit
// radius, inside which neighbours enter a weighted least-squares problem for
// the quadratic Q_k(x, y) = f(k) + c_xx dx^2 + c_xy dx dy + c_yy dy^2
// + c_x dx + c_y dy. The rows of that problem are reduced one at a time by
// Givens rotations to a 5 x 5 upper triangle; an ill-conditioned triangle
// takes in more neighbours, or, once no more may be added, three damping rows
// that pull the second-order unknowns toward 0. Back substitution gives the
// scaled coefficients.
//
// Arrays: x, y, f, node_next, radius_sq (n_nodes); cell_head
// (n_cell x n_cell); coef (5 x n_nodes, column k = c_xx, c_xy, c_yy, c_x, c_y).
#include "planar/fit.h"

#include "boundary/export.h"
#include "planar/node_fit.h"
#include "planar/registration.h"

namespace tavik::planar {

NodeFit fit_node(Int k, const Real* x, const Real* y, const Real* f, Int limit, Int n_fit,
                 Int n_weight, Int n_cell, const Int* cell_head, Int* node_next,
                 const GridFrame& grid, SearchPath path, const CrowdedCell* crowded) {
  SingleField rhs{f, f[k - 1]};
  return fit_node_with(k, x, y, limit, n_fit, n_weight, n_cell, cell_head, node_next, grid,
                       path, crowded, rhs);
}

Int fit_planar(Int n_nodes, const Real* x, const Real* y, const Real* f, Int n_fit,
               Int n_weight, Int n_cell, Int* cell_head, Int* node_next, FitFrame& out,
               Real* radius_sq, Real* coef, SearchPath path) {
  // The candidate limit is compared in 64 bits: n_nodes - 1 of the most
  // negative count does not fit in 32.
  const Index limit_index = static_cast<Index>(n_nodes) - 1;
  const Index limit_wide = limit_index < kCandidateCap ? limit_index : kCandidateCap;
  const Int n_most = (n_fit > n_weight) ? n_fit : n_weight;
  if (n_fit < kUnknowns || n_weight < 1 || n_most > limit_wide || !cell_count_ok(n_cell) ||
      !entries_fit(kCoefPerNode, n_nodes)) {
    return kFitBadArgument;
  }
  const Int limit = static_cast<Int>(limit_wide);
  // Data values enter every coefficient near them; refuse unusable ones
  // before anything is written.
  for (Index m = 0; m < n_nodes; ++m) {
    if (!std::isfinite(f[m])) return kFitBadArgument;
  }

  GridFrame grid;
  if (build_grid(n_nodes, x, y, n_cell, cell_head, node_next, grid) != kStoreOk) {
    out.grid = grid;
    return kFitIllConditioned;
  }

  Vec1<Real> rsq(radius_sq);
  ColMajor1<Real> c(coef, kCoefPerNode);
  Real largest = 0.0;
  for (Int k = 1; k <= n_nodes; ++k) {
    const NodeFit node = fit_node(k, x, y, f, limit, n_fit, n_weight, n_cell, cell_head,
                                  node_next, grid, path);
    if (node.radius_fixed) {
      rsq(k) = node.radius_sq;
      if (node.radius_sq > largest) largest = node.radius_sq;
    }
    if (node.status == kFitIllConditioned) out.grid = grid;
    if (node.status != kFitOk) return node.status;
    for (Int e = 1; e <= kCoefPerNode; ++e) c(e, k) = node.coef[e - 1];
  }

  out.grid = grid;
  out.radius_max = std::sqrt(largest);
  return kFitOk;
}

}  // namespace tavik::planar

TAVIK_EXPORT void qshep2_(const int* n_nodes, const double* x, const double* y,
                          const double* f, const int* n_fit, const int* n_weight,
                          const int* n_cell, int* cell_head, int* node_next, double* x_min,
                          double* y_min, double* cell_dx, double* cell_dy,
                          double* radius_max, double* radius_sq, double* coef, int* status) {
  using namespace tavik::planar;
  FitFrame out;
  const tavik::Int st = fit_planar(*n_nodes, x, y, f, *n_fit, *n_weight, *n_cell, cell_head,
                                   node_next, out, radius_sq, coef);
  if (st == tavik::kFitOk || st == tavik::kFitIllConditioned) {
    *x_min = out.grid.x_min;
    *y_min = out.grid.y_min;
    *cell_dx = out.grid.cell_dx;
    *cell_dy = out.grid.cell_dy;
  }
  if (st == tavik::kFitOk) *radius_max = out.radius_max;
  *status = st;
}
