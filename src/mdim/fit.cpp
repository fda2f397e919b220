// Fit of the m-dimensional modified quadratic Shepard interpolant.
//
// For every node k a quadratic Q_k with Q_k(x_k) = f_k is fitted by
// weighted least squares to the data of its nearest neighbours, with weight
// 1/d - 1/R_q for a neighbour at distance d < R_q, and node k receives a
// radius of influence R_w. The neighbours come one at a time from the cell
// grid; the equations are folded one by one into an upper-triangular factor
// by plane rotations. An ill-conditioned system takes further neighbours,
// and once the candidate limit is reached it is damped by unit rows on the
// quadratic terms.
//
// Layouts: coef is n_nodes x nq (one row per node), work_rows is
// row_len x row_len with one equation per column, columns 1..nq the
// triangle (equation j with its diagonal entry at position j) and column
// row_len the incoming equation; entry row_len of a column is its
// right-hand side.
#include <algorithm>
#include <cmath>

#include "boundary/export.h"
#include "mdim/mdim.h"
#include "mdim/node_fit.h"
#include "mdim/registration.h"

namespace tavik::mdim {

namespace {

bool all_finite(const Real* v, Index n) {
  for (Index i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

}  // namespace

NodeFit fit_node(Int k, Int n_dim, Int n_nodes, const Real* x, const Real* f, Int n_fit,
                 Int n_weight, Int n_cell, Index limit, Index row_len, const FitArrays& a,
                 Real* coef_row, Index coef_stride, SearchPath path) {
  const SingleField sides{f};
  NodeSystem<SingleField> system(n_dim, x, sides, row_len, a.work_rows);
  const FoldedNode folded =
      fold_node(k, n_dim, n_nodes, x, n_fit, n_weight, n_cell, limit, row_len, a, system, path,
                true);
  NodeFit result;
  result.status = folded.status;
  result.radius_fixed = folded.radius_fixed;
  result.radius_sq = folded.radius_sq;
  if (folded.status != kFitOk) return result;
  const Index mm = row_len - 1 - n_dim;
  system.solve(coef_row, coef_stride, mm, folded.mean_dist, folded.mean_dist_sq);
  return result;
}

Int fit(Int n_dim, Int n_nodes, const Real* x, const Real* f, Int n_fit, Int n_weight,
        Int n_cell, Int row_len, Real& radius_max, const FitArrays& a, SearchPath path) {
  if (n_dim < 1) return kFitBadArgument;
  const Index m = n_dim;
  if (row_len != row_length(m)) return kFitBadArgument;
  const Index nq = row_len - 1;
  const Index limit = std::min<Index>(static_cast<Index>(n_nodes) - 1, candidate_capacity);
  if (n_fit < nq || std::max(n_fit, n_weight) > limit || n_weight < 1 || n_cell < 1) {
    return kFitBadArgument;
  }
  if (cell_count(n_dim, n_cell) < 0) return kFitBadArgument;
  if (!entries_fit(m, n_nodes) || !entries_fit(nq, n_nodes) || !entries_fit(row_len, row_len) ||
      !entries_fit(5, m)) {
    return kFitBadArgument;
  }
  // A non-finite coordinate or value would make every nearby nodal function
  // meaningless, so such data are refused before anything is written.
  if (!all_finite(x, m * n_nodes) || !all_finite(f, n_nodes)) return kFitBadArgument;

  if (store(n_dim, n_nodes, x, n_cell, a.cell_size, a.grid_min, a.cell_head, a.node_next) !=
      kStoreOk) {
    return kFitIllConditioned;
  }

  const Vec1<Real> radius_sq(a.radius_sq);
  Real rs_max = 0.0;
  for (Int k = 1; k <= n_nodes; ++k) {
    const NodeFit node = fit_node(k, n_dim, n_nodes, x, f, n_fit, n_weight, n_cell, limit,
                                  row_len, a, a.coef + (k - 1), n_nodes, path);
    if (node.radius_fixed) {
      radius_sq(k) = node.radius_sq;
      rs_max = std::max(rs_max, node.radius_sq);
    }
    if (node.status != kFitOk) return node.status;
  }

  radius_max = std::sqrt(rs_max);
  return kFitOk;
}

}  // namespace tavik::mdim

TAVIK_EXPORT void qshepm_(const int* n_dim, const int* n_nodes, const double* x,
                          const double* f, const int* n_fit, const int* n_weight,
                          const int* n_cell, double* radius_max, int* status,
                          const int* row_len, double* coef, double* cell_size,
                          double* grid_min, double* radius_sq, int* cell_head, int* node_next,
                          double* work_rows, double* search_work) {
  const tavik::mdim::FitArrays arrays{coef,      cell_size, grid_min,  radius_sq,
                                      cell_head, node_next, work_rows, search_work};
  *status = tavik::mdim::fit(*n_dim, *n_nodes, x, f, *n_fit, *n_weight, *n_cell, *row_len,
                             *radius_max, arrays);
}
