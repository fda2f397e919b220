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
// Work: candidates (40 node indices) and the 6 x 6 rows W, each row
// contiguous: rows 1..5 the triangle with the right-hand side in column 6,
// row 6 the incoming equation.
#include "planar/fit.h"

#include <algorithm>

#include "boundary/export.h"
#include "planar/neighbours.h"
#include "planar/registration.h"
#include "shared/rotation.h"
#include "planar/rows.h"

namespace tavik::planar {

namespace {

constexpr int kUnknowns = 5;

// Triangular factor of one node's system with its incoming row.
class Factor {
 public:
  // Folds row (6 entries) in as equation number r (1-based): rows 1..5 fill
  // the triangle, later ones go through row 6.
  void fold_equation(Int r, const Real* row) {
    const int target = (r <= kUnknowns) ? static_cast<int>(r) : kUnknowns + 1;
    for (int e = 0; e < kRowLength; ++e) w_[target - 1][e] = row[e];
    annihilate(target, 1, target <= kUnknowns ? target - 1 : kUnknowns);
  }

  // Folds in the damping row with 1 in column c (1..3).
  void fold_damping(int c) {
    for (int e = 0; e < kRowLength; ++e) w_[kUnknowns][e] = 0.0;
    w_[kUnknowns][c - 1] = 1.0;
    annihilate(kUnknowns + 1, c, kUnknowns);
  }

  // dmin x fit_radius >= tol, dmin the smallest |diagonal entry|. A NaN
  // diagonal entry or product fails.
  bool well_conditioned(Real fit_radius) const {
    Real dmin = std::fabs(w_[0][0]);
    for (int i = 0; i < kUnknowns; ++i) {
      const Real d = std::fabs(w_[i][i]);
      if (std::isnan(d)) return false;
      if (d < dmin) dmin = d;
    }
    return dmin * fit_radius >= kCondTol;
  }

  // Back substitution for the scaled unknowns u_1..u_5.
  void solve(Real* u) const {
    for (int i = kUnknowns; i >= 1; --i) {
      Real sum = 0.0;
      for (int j = i + 1; j <= kUnknowns; ++j) sum += w_[i - 1][j - 1] * u[j - 1];
      u[i - 1] = (w_[i - 1][kRowLength - 1] - sum) / w_[i - 1][i - 1];
    }
  }

 private:
  // Rotates row `target` against the diagonal rows first..last, zeroing its
  // entries first..last (the recovery values stay in their places).
  void annihilate(int target, int first, int last) {
    Real* incoming = w_[target - 1];
    for (int j = first; j <= last; ++j) {
      Real* pivot = w_[j - 1];
      const Rotation rot = givens(pivot[j - 1], incoming[j - 1]);
      rotate(kRowLength - j, rot, pivot + j, incoming + j);
    }
  }

  Real w_[kUnknowns + 1][kRowLength] = {};
};

inline Real dist_sq(const Real* x, const Real* y, Index a, Index b) {
  const Real dx = x[b] - x[a];
  const Real dy = y[b] - y[a];
  return dx * dx + dy * dy;
}

inline void toggle_mark(Int* node_next, Int node) { node_next[node - 1] = -node_next[node - 1]; }

}  // namespace

NodeFit fit_node(Int k, const Real* x, const Real* y, const Real* f, Int limit, Int n_fit,
                 Int n_weight, Int n_cell, const Int* cell_head, Int* node_next,
                 const GridFrame& grid, SearchPath path, const CrowdedCell* crowded) {
  NodeFit out;
  const Real xk = x[k - 1], yk = y[k - 1], fk = f[k - 1];
  const Int n_most = (n_fit > n_weight) ? n_fit : n_weight;
  Int candidates[kCandidateCap] = {};
  // Most nodes need a few calls beyond both counts (ties); the stream copes
  // with more.
  const Index wanted = std::min<Index>(n_most + 8, limit);
  NeighbourStream stream(xk, yk, x, y, n_cell, cell_head, node_next, grid, wanted);
  CrowdedNeighbours crowd(path == SearchPath::kGathered ? crowded : nullptr, xk, yk, x, y,
                          node_next, n_cell, grid, wanted);
  auto search = [&]() {
    if (path == SearchPath::kGathered) {
      Nearest nb;
      if (crowd.next(nb)) return nb;
      return stream.next();
    }
    return nearest_unmarked(xk, yk, x, y, n_cell, cell_head, node_next, grid);
  };

  toggle_mark(node_next, k);
  Real rho = 0.0;
  Real fit_radius = 0.0;
  Real s = 0.0;
  Real prev_d2 = 0.0;
  Real last_dist_sq = 0.0;
  Int candidate_count = limit;
  Int equation_count = 0;
  Real mean_dist_sq = 0.0;
  bool ended = false;

  // Collection of neighbours, nearest first, until both radii are fixed.
  // Radii are fixed only where the squared distance is not tied with the
  // previous one.
  for (Int p = 1; p <= limit; ++p) {
    const Nearest nb = search();
    const Real d2 = nb.dist_sq;
    if (d2 == 0.0) {
      out.status = kFitDuplicate;
      return out;
    }
    candidates[p - 1] = nb.node;
    last_dist_sq = d2;
    if (d2 > out.reach_sq) out.reach_sq = d2;
    const bool tie = (d2 - prev_d2) / d2 < kTieTol;
    prev_d2 = d2;
    if (!tie) {
      if (rho == 0.0 && p > n_weight) rho = d2;
      if (fit_radius == 0.0 && p > n_fit) {
        fit_radius = std::sqrt(d2);
        equation_count = p - 1;
        mean_dist_sq = s / static_cast<Real>(p - 1);
      } else if (p > n_most) {
        candidate_count = p;
        ended = true;
        break;
      }
    }
    s = s + d2;
  }
  if (!ended) {
    candidate_count = limit;
    if (rho == 0.0) rho = kRadiusGrowth * last_dist_sq;
    if (fit_radius == 0.0) {
      fit_radius = std::sqrt(kRadiusGrowth * last_dist_sq);
      equation_count = limit;
      mean_dist_sq = s / static_cast<Real>(limit);
    }
  }
  out.radius_fixed = true;
  out.radius_sq = rho;
  out.mean_dist_sq = mean_dist_sq;
  const Real mean_dist = std::sqrt(mean_dist_sq);

  auto record = [&](Int status) {
    out.status = status;
    out.fit_radius = fit_radius;
    out.equation_count = equation_count;
    out.candidate_count = candidate_count;
    return out;
  };

  // Equations, with extension of the fit radius while the triangle is
  // ill-conditioned and more neighbours may still be taken in.
  Factor factor;
  Int folded = 0;
  for (;;) {
    for (Int r = folded + 1; r <= equation_count; ++r) {
      const Int m = candidates[r - 1];
      Real row[kRowLength];
      least_squares_row(xk, yk, fk, x[m - 1], y[m - 1], f[m - 1], mean_dist, mean_dist_sq,
                        fit_radius, row);
      factor.fold_equation(r, row);
    }
    folded = equation_count;

    const bool passed = factor.well_conditioned(fit_radius);
    if (equation_count == limit) {
      for (int col = 1; col <= 3; ++col) factor.fold_damping(col);
      out.damped = true;
      if (!factor.well_conditioned(fit_radius)) return record(kFitIllConditioned);
      break;
    }
    if (passed) break;

    // Extension: move the fit radius past the next candidate that is not
    // tied with the previous one.
    for (;;) {
      const Real old = last_dist_sq;
      ++equation_count;
      if (equation_count == limit) {
        fit_radius = std::sqrt(kRadiusGrowth * old);
        break;
      }
      if (equation_count == candidate_count) {
        const Nearest nb = search();
        if (nb.node == 0) return record(kFitDuplicate);
        ++candidate_count;
        candidates[candidate_count - 1] = nb.node;
        last_dist_sq = nb.dist_sq;
        if (last_dist_sq > out.reach_sq) out.reach_sq = last_dist_sq;
      } else {
        last_dist_sq = dist_sq(x, y, k - 1, candidates[equation_count] - 1);
      }
      if ((last_dist_sq - old) / last_dist_sq < kTieTol) continue;
      fit_radius = std::sqrt(last_dist_sq);
      break;
    }
  }

  Real u[kUnknowns];
  factor.solve(u);
  out.coef[0] = u[0] / mean_dist_sq;
  out.coef[1] = u[1] / mean_dist_sq;
  out.coef[2] = u[2] / mean_dist_sq;
  out.coef[3] = u[3] / mean_dist;
  out.coef[4] = u[4] / mean_dist;

  toggle_mark(node_next, k);
  for (Int p = 1; p <= candidate_count; ++p) toggle_mark(node_next, candidates[p - 1]);
  return record(kFitOk);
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
