// Trivariate fit and evaluation of many value fields on one set of nodes
// (see shared/fields.h). The node fit follows fit_node() of fit.cpp step
// for step, with F right-hand sides rotated beside the triangle; the blend
// follows blend_value() and blend_gradient() of blend.h with one weight per
// node for all fields.
#include "trivariate/fields.h"

#include <algorithm>
#include <cmath>
#include "shared/rotation.h"
#include "trivariate/blend.h"
#include "trivariate/fit.h"
#include "trivariate/grid.h"
#include "trivariate/neighbours.h"
#include "trivariate/rows.h"

namespace tavik::trivariate {

namespace {

constexpr int n_unknowns = 9;
constexpr int row_length = 10;

// The weight least_squares_row() gives a neighbour; false for its all-zero row.
inline bool row_weight(const Node3& center, Real ox, Real oy, Real oz, Real fit_radius, Real& w) {
  const Real d = std::sqrt(squared_distance(ox - center.x, oy - center.y, oz - center.z));
  if (d <= 0.0 || d >= fit_radius) return false;
  w = ((fit_radius - d) / fit_radius) / d;
  return true;
}

// The equations of fit.cpp with a right-hand side per field in each column.
class FieldEquations {
 public:
  explicit FieldEquations(const shared::FieldRows& rhs) : rhs_(rhs) {}
  Real* column(int c) { return cols_ + (c - 1) * row_length; }
  Real entry(Index i, Index j) const { return cols_[(i - 1) * row_length + (j - 1)]; }

  // Column `target` (1-based) folded into rows from..to.
  void fold(int target, int from, int to) {
    Real* eq = column(target);
    for (int j = from; j <= to; ++j) {
      Real* row = column(j);
      const Rotation rot = givens(row[j - 1], eq[j - 1]);
      rotate(row_length - j, rot, row + j, eq + j);
      if (!(rot.cos_rot == 1.0 && rot.sin_rot == 0.0)) {
        rhs_.rotate(j - 1, target - 1, rot.cos_rot, rot.sin_rot);
      }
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

 private:
  Real cols_[row_length * row_length] = {};
  shared::FieldRows rhs_;
};

bool well_conditioned(Real dmin, Real fit_radius) { return dmin * fit_radius >= cond_tol; }

bool ties(Real s_new, Real s_old) { return (s_new - s_old) / s_new < tie_tol; }

}  // namespace

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x 9) on kFitOk. work holds 22 x FieldRows::padded(F) reals.
Int fit_node_fields(Index k, const Real* x, const Real* y, const Real* z, const Real* values,
                    Index n_fields, Index limit, Int n_fit, Int n_weight, Int n_cell,
                    const Int* cell_head, Int* node_next, const Real* corner,
                    const Real* extent, Real* radius_sq, Real* coef, Real* work, shared::FieldTrace* trace) {
  auto toggle_mark = [node_next](Index m) { node_next[m - 1] = -node_next[m - 1]; };
  Int candidates[max_candidates] = {};
  const shared::FieldRows rhs(n_fields, work, trace);
  FieldEquations eqs(rhs);
  const Node3 center{x[k - 1], y[k - 1], z[k - 1], 0.0};
  const Real* fk = values + (k - 1) * n_fields;
  const Index wanted = std::min<Index>(std::max(n_fit, n_weight) + 8, limit);
  NeighbourStream stream(center.x, center.y, center.z, x, y, z, n_cell, cell_head, node_next,
                         corner, extent, wanted);

  toggle_mark(k);
  Real weight_sq = 0.0;
  Real fit_radius = 0.0;
  Real running_sum = 0.0;
  Real previous = 0.0;
  Real last_dist_sq = 0.0;
  Real mean_dist_sq = 0.0;
  Index candidate_count = 0;
  Index equation_count = 0;

  bool at_limit = true;
  for (Index n_found = 1; n_found <= limit; ++n_found) {
    const Nearest near = stream.next();
    const Real s = near.dist_sq;
    last_dist_sq = s;
    if (s == 0.0) return kFitDuplicate;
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
  *radius_sq = weight_sq;
  const Real mean_dist = std::sqrt(mean_dist_sq);

  auto add_equation = [&](Index e) {
    const int target = e <= row_length ? static_cast<int>(e) : row_length;
    Real* eq = eqs.column(target);
    const Index m = candidates[e - 1];
    least_squares_row(center, {x[m - 1], y[m - 1], z[m - 1], 0.0}, mean_dist, mean_dist_sq,
                      fit_radius, eq);
    Real w = 0.0;
    if (row_weight(center, x[m - 1], y[m - 1], z[m - 1], fit_radius, w)) {
      rhs.set_difference(target - 1, fk, values + (m - 1) * n_fields, w, m);
    } else {
      rhs.set_zero(target - 1);
    }
    if (e >= 2) eqs.fold(target, 1, static_cast<int>(std::min<Index>(e - 1, n_unknowns)));
  };
  for (Index e = 1; e <= equation_count; ++e) add_equation(e);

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
        const Nearest near = stream.next();
        if (near.node == 0) return kFitDuplicate;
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
    Real* eq = eqs.column(row_length);
    for (int i = 1; i <= 6; ++i) {
      std::fill(eq, eq + row_length, 0.0);
      eq[i - 1] = 1.0;
      rhs.set_zero(row_length - 1);
      eqs.fold(row_length, i, n_unknowns);
    }
    if (!well_conditioned(eqs.smallest_diagonal(), fit_radius)) return kFitIllConditioned;
  }

  Real* u = work + row_length * rhs.stride();
  Real* sum = u + n_unknowns * rhs.stride();
  rhs.solve([&](Index i, Index j) { return eqs.entry(i, j); }, n_unknowns, 6, mean_dist_sq,
            mean_dist, u, sum, coef);
  toggle_mark(k);
  for (Index e = 1; e <= candidate_count; ++e) toggle_mark(candidates[e - 1]);
  return kFitOk;
}

}  // namespace tavik::trivariate
