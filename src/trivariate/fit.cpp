// Nodal-function fit of the trivariate interpolant (see fit.h); the system
// of one node is node_fit.h's.
#include "trivariate/fit.h"

#include <algorithm>
#include <cmath>

#include "boundary/export.h"
#include "trivariate/grid.h"
#include "trivariate/node_fit.h"
#include "trivariate/registration.h"

namespace tavik::trivariate {

// The folding leaves a reduced system in eqs, which is solved only when its status is kFitOk; on
// failure coef keeps its zeros.
NodeFit fit_node(Index k, const Real* x, const Real* y, const Real* z, const Real* f,
                 Index limit, Int n_fit, Int n_weight, Int n_cell, const Int* cell_head,
                 Int* node_next, const Real* corner, const Real* extent, SearchPath path) {
  const SingleField sides{f};
  Equations<SingleField> eqs(sides);
  const FoldedNode folded = fold_node(k, x, y, z, sides, eqs, limit, n_fit, n_weight, n_cell,
                                      cell_head, node_next, corner, extent, path);
  NodeFit result;
  // The radius is passed on before the status is tested, because a node can fail after its radius
  // was fixed and the caller still stores it.
  result.status = folded.status;
  result.radius_fixed = folded.radius_fixed;
  result.radius_sq = folded.radius_sq;
  if (folded.status != kFitOk) return result;
  Real u[n_unknowns];
  eqs.solve(u);
  Real* c = result.coef;
  // The unknowns are in scaled distances, so quadratic terms are divided by the squared scale and
  // linear ones by the scale: with 4 and 2, an unknown of 8 gives 2 or 4.
  for (int i = 0; i < 6; ++i) c[i] = u[i] / folded.mean_dist_sq;
  for (int i = 6; i < n_unknowns; ++i) c[i] = u[i] / folded.mean_dist;
  return result;
}

Int fit_nodal_functions(Int n_nodes, const Real* x, const Real* y, const Real* z, const Real* f,
                        Int n_fit, Int n_weight, Int n_cell, const FitOutputs& out,
                        SearchPath path) {
  const Index limit = std::min<Index>(static_cast<Index>(n_nodes) - 1, max_candidates);
  // As n_fit is at least 9 and may not exceed limit, fewer than 10 nodes are refused, which also
  // covers zero or negative counts.
  if (n_weight < 1 || n_fit < 9 || std::max(n_fit, n_weight) > limit ||
      !cell_count_ok(n_cell) || !entries_fit(coef_per_node, n_nodes)) {
    return kFitBadArgument;
  }
  // A non-finite data value would spoil every nodal function near it:
  // refused before anything is written.
  for (Index m = 0; m < n_nodes; ++m) {
    if (!std::isfinite(f[m])) return kFitBadArgument;
  }

  Real corner[3] = {0.0, 0.0, 0.0};
  Real extent[3] = {0.0, 0.0, 0.0};
  // The grid geometry stays local until an exit publishes it; after a bad argument or
  // kFitDuplicate the caller's grid_min and cell_size are unchanged.
  auto publish_grid = [&] {
    std::copy(corner, corner + 3, out.grid_min);
    std::copy(extent, extent + 3, out.cell_size);
  };
  // The counts were checked above, so failure here means a degenerate extent, such as all nodes
  // sharing one z.
  if (store_grid(n_nodes, x, y, z, n_cell, out.cell_head, out.node_next, corner, extent) !=
      kStoreOk) {
    publish_grid();
    return kFitIllConditioned;
  }

  Real largest_sq = 0.0;
  for (Index k = 1; k <= n_nodes; ++k) {
    // Each node needs an unmarked grid, which the previous kFitOk guarantees; a failure ends the
    // loop with marks still in node_next.
    const NodeFit node = fit_node(k, x, y, z, f, limit, n_fit, n_weight, n_cell, out.cell_head,
                                  out.node_next, corner, extent, path);
    if (node.radius_fixed) {
      out.radius_sq[k - 1] = node.radius_sq;
      if (node.radius_sq > largest_sq) largest_sq = node.radius_sq;
    }
    if (node.status == kFitIllConditioned) publish_grid();
    if (node.status != kFitOk) return node.status;
    // Node 3, for example, fills coef[18] to coef[26].
    std::copy(node.coef, node.coef + n_unknowns, out.coef + (k - 1) * n_unknowns);
  }

  *out.radius_max = std::sqrt(largest_sq);
  publish_grid();
  return kFitOk;
}

}  // namespace tavik::trivariate

// The braced list must follow the member order of FitOutputs.
TAVIK_EXPORT void qshep3_(const int* n_nodes, const double* x, const double* y, const double* z,
                          const double* f, const int* n_fit, const int* n_weight,
                          const int* n_cell, int* cell_head, int* node_next, double* grid_min,
                          double* cell_size, double* radius_max, double* radius_sq,
                          double* coef, int* status) {
  *status = tavik::trivariate::fit_nodal_functions(
      *n_nodes, x, y, z, f, *n_fit, *n_weight, *n_cell,
      {cell_head, node_next, grid_min, cell_size, radius_max, radius_sq, coef});
}
