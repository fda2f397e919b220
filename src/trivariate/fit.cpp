// Nodal-function fit of the trivariate interpolant (see fit.h).
//
// Work storage per node: up to 40 neighbour indices in order of increasing
// distance, and a 10 x 10 column-major array of equations. Column j (j <= 9)
// holds row j of the upper triangular factor, its diagonal at entry j and
// its right-hand side at entry 10; column 10 receives every further
// equation while it is rotated in. The unknowns are scaled: u1..u6 are the
// quadratic coefficients times the mean squared neighbour distance, u7..u9
// the linear ones times its square root.
#include "trivariate/fit.h"

#include <algorithm>
#include <cmath>

#include "boundary/export.h"
#include "shared/rotation.h"
#include "trivariate/grid.h"
#include "trivariate/neighbours.h"
#include "trivariate/registration.h"
#include "trivariate/rows.h"

namespace tavik::trivariate {

namespace {

constexpr int n_unknowns = 9;
constexpr int row_length = 10;

class Equations {
 public:
  Real* column(int c) { return cols_ + (c - 1) * row_length; }

  // Folds the equation in `eq` into triangle rows from..to: each rotation
  // annihilates entry j of the equation against the diagonal of row j.
  void fold(Real* eq, int from, int to) {
    for (int j = from; j <= to; ++j) {
      Real* row = column(j);
      const Rotation rot = givens(row[j - 1], eq[j - 1]);
      rotate(row_length - j, rot, row + j, eq + j);
    }
  }

  Real smallest_diagonal() {
    Real dmin = std::fabs(column(1)[0]);
    for (int j = 2; j <= n_unknowns; ++j) {
      const Real d = std::fabs(column(j)[j - 1]);
      if (d < dmin) dmin = d;
    }
    return dmin;
  }

  // Back substitution: u[i] = (rhs_i - sum_{j>i} r_ij u[j]) / r_ii.
  void solve(Real* u) {
    for (int i = n_unknowns; i >= 1; --i) {
      const Real* row = column(i);
      Real sum = 0.0;
      for (int j = i + 1; j <= n_unknowns; ++j) sum = sum + row[j - 1] * u[j - 1];
      u[i - 1] = (row[row_length - 1] - sum) / row[i - 1];
    }
  }

 private:
  Real cols_[row_length * row_length] = {};
};

bool well_conditioned(Real dmin, Real fit_radius) { return dmin * fit_radius >= cond_tol; }

bool ties(Real s_new, Real s_old) { return (s_new - s_old) / s_new < tie_tol; }

}  // namespace

NodeFit fit_node(Index k, const Real* x, const Real* y, const Real* z, const Real* f,
                 Index limit, Int n_fit, Int n_weight, Int n_cell, const Int* cell_head,
                 Int* node_next, const Real* corner, const Real* extent, SearchPath path) {
  auto toggle_mark = [node_next](Index m) { node_next[m - 1] = -node_next[m - 1]; };
  Int candidates[max_candidates] = {};
  Equations eqs;
  NodeFit result;
  auto fail = [&](Int status) {
    result.status = status;
    return result;
  };
  const Node3 center{x[k - 1], y[k - 1], z[k - 1], f[k - 1]};
  // Calls of the search most nodes make: a few beyond both counts (ties).
  const Index wanted = std::min<Index>(std::max(n_fit, n_weight) + 8, limit);
  NeighbourStream stream(center.x, center.y, center.z, x, y, z, n_cell, cell_head, node_next,
                         corner, extent, wanted);
  auto next_neighbour = [&] {
    if (path == SearchPath::kGathered) return stream.next();
    return nearest_unmarked(center.x, center.y, center.z, x, y, z, n_cell, cell_head,
                            node_next, corner, extent);
  };

  toggle_mark(k);
  Real weight_sq = 0.0;
  Real fit_radius = 0.0;
  Real running_sum = 0.0;
  Real previous = 0.0;
  Real last_dist_sq = 0.0;
  Real mean_dist_sq = 0.0;
  Index candidate_count = 0;
  Index equation_count = 0;

  // Collect neighbours until both radii are fixed by a candidate that does
  // not tie with its predecessor, or until the candidate limit.
  bool at_limit = true;
  for (Index n_found = 1; n_found <= limit; ++n_found) {
    const Nearest near = next_neighbour();
    const Real s = near.dist_sq;
    last_dist_sq = s;
    if (s == 0.0) return fail(kFitDuplicate);
    candidates[n_found - 1] = near.node;
    if (!ties(s, previous)) {
      if (n_found > n_weight && weight_sq == 0.0) weight_sq = s;
      if (n_found > n_fit && fit_radius == 0.0) {
        fit_radius = std::sqrt(s);
        equation_count = n_found - 1;
        mean_dist_sq = running_sum / static_cast<Real>(n_found - 1);
      } else if (n_found > std::max(n_fit, n_weight)) {
        candidate_count = n_found;
        at_limit = false;
        break;
      }
    }
    running_sum = running_sum + s;
    previous = s;
  }
  if (at_limit) {
    candidate_count = limit;
    if (weight_sq == 0.0) weight_sq = growth_single * last_dist_sq;
    if (fit_radius == 0.0) {
      fit_radius = std::sqrt(growth_double * last_dist_sq);
      equation_count = limit;
      mean_dist_sq = running_sum / static_cast<Real>(limit);
    }
  }

  result.radius_fixed = true;
  result.radius_sq = weight_sq;
  const Real mean_dist = std::sqrt(mean_dist_sq);

  auto add_equation = [&](Index e) {
    Real* eq = eqs.column(e <= row_length ? static_cast<int>(e) : row_length);
    const Index m = candidates[e - 1];
    least_squares_row(center, {x[m - 1], y[m - 1], z[m - 1], f[m - 1]}, mean_dist,
                      mean_dist_sq, fit_radius, eq);
    if (e >= 2) eqs.fold(eq, 1, static_cast<int>(std::min<Index>(e - 1, n_unknowns)));
  };
  for (Index e = 1; e <= equation_count; ++e) add_equation(e);

  // Enlarge an ill-conditioned system by further neighbours; a system at
  // the candidate limit is damped whether or not it passed.
  for (;;) {
    if (equation_count == limit) break;
    if (well_conditioned(eqs.smallest_diagonal(), fit_radius)) break;
    const Index first_new = equation_count + 1;
    for (;;) {
      const Real old = last_dist_sq;
      ++equation_count;
      if (equation_count == limit) {
        fit_radius = std::sqrt(growth_single * old);
        break;
      }
      if (equation_count == candidate_count) {
        const Nearest near = next_neighbour();
        if (near.node == 0) return fail(kFitDuplicate);
        ++candidate_count;
        candidates[candidate_count - 1] = near.node;
        last_dist_sq = near.dist_sq;
      } else {
        const Index m = candidates[equation_count];
        last_dist_sq =
            squared_distance(x[m - 1] - center.x, y[m - 1] - center.y, z[m - 1] - center.z);
      }
      if (!ties(last_dist_sq, old)) {
        fit_radius = std::sqrt(last_dist_sq);
        break;
      }
    }
    for (Index e = first_new; e <= equation_count; ++e) add_equation(e);
  }

  if (equation_count == limit) {
    // Damping rows u_i = 0 with unit weight for the quadratic unknowns.
    Real* eq = eqs.column(row_length);
    for (int i = 1; i <= 6; ++i) {
      std::fill(eq, eq + row_length, 0.0);
      eq[i - 1] = 1.0;
      eqs.fold(eq, i, n_unknowns);
    }
    if (!well_conditioned(eqs.smallest_diagonal(), fit_radius)) return fail(kFitIllConditioned);
  }

  Real u[n_unknowns];
  eqs.solve(u);
  toggle_mark(k);
  Real* c = result.coef;
  for (int i = 0; i < 6; ++i) c[i] = u[i] / mean_dist_sq;
  for (int i = 6; i < n_unknowns; ++i) c[i] = u[i] / mean_dist;
  for (Index e = 1; e <= candidate_count; ++e) toggle_mark(candidates[e - 1]);
  return result;
}

Int fit_nodal_functions(Int n_nodes, const Real* x, const Real* y, const Real* z, const Real* f,
                        Int n_fit, Int n_weight, Int n_cell, const FitOutputs& out,
                        SearchPath path) {
  const Index limit = std::min<Index>(static_cast<Index>(n_nodes) - 1, max_candidates);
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
  auto publish_grid = [&] {
    std::copy(corner, corner + 3, out.grid_min);
    std::copy(extent, extent + 3, out.cell_size);
  };
  if (store_grid(n_nodes, x, y, z, n_cell, out.cell_head, out.node_next, corner, extent) !=
      kStoreOk) {
    publish_grid();
    return kFitIllConditioned;
  }

  Real largest_sq = 0.0;
  for (Index k = 1; k <= n_nodes; ++k) {
    const NodeFit node = fit_node(k, x, y, z, f, limit, n_fit, n_weight, n_cell, out.cell_head,
                                  out.node_next, corner, extent, path);
    if (node.radius_fixed) {
      out.radius_sq[k - 1] = node.radius_sq;
      if (node.radius_sq > largest_sq) largest_sq = node.radius_sq;
    }
    if (node.status == kFitIllConditioned) publish_grid();
    if (node.status != kFitOk) return node.status;
    std::copy(node.coef, node.coef + n_unknowns, out.coef + (k - 1) * n_unknowns);
  }

  *out.radius_max = std::sqrt(largest_sq);
  publish_grid();
  return kFitOk;
}

}  // namespace tavik::trivariate

TAVIK_EXPORT void qshep3_(const int* n_nodes, const double* x, const double* y, const double* z,
                          const double* f, const int* n_fit, const int* n_weight,
                          const int* n_cell, int* cell_head, int* node_next, double* grid_min,
                          double* cell_size, double* radius_max, double* radius_sq,
                          double* coef, int* status) {
  *status = tavik::trivariate::fit_nodal_functions(
      *n_nodes, x, y, z, f, *n_fit, *n_weight, *n_cell,
      {cell_head, node_next, grid_min, cell_size, radius_max, radius_sq, coef});
}
