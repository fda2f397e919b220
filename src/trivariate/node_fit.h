// The least-squares system of one trivariate node, written once for one
// value per node (fit.cpp) and for many (fields.cpp).
//
// Work storage per node: up to 40 neighbour indices in order of increasing
// distance, and a 10 x 10 column-major array of equations. Column j (j <= 9)
// holds row j of the upper triangular factor, its diagonal at entry j and
// its right-hand side at entry 10; column 10 receives every further
// equation while it is rotated in. The unknowns are scaled: u1..u6 are the
// quadratic coefficients times the mean squared neighbour distance, u7..u9
// the linear ones times its square root.
//
// The right-hand sides are a policy: SingleField keeps the single one in entry
// 10 of each column; with many fields (fields.h) they sit beside the
// triangle, entry 10 stays zero, and every rotation is repeated on them.
#ifndef TAVIK_TRIVARIATE_NODE_FIT_H
#define TAVIK_TRIVARIATE_NODE_FIT_H

#include <algorithm>
#include <cmath>

#include "shared/rotation.h"
#include "trivariate/fit.h"
#include "trivariate/grid.h"
#include "trivariate/neighbours.h"
#include "trivariate/rows.h"

namespace tavik::trivariate {

constexpr int n_unknowns = 9;
constexpr int row_length = 10;

// One value per node, carried in the equations themselves.
struct SingleField {
  // Nothing beside the equations: a batch of them can be folded as a
  // wavefront (Equations::fold_batch).
  static constexpr bool kBatch = true;
  const Real* f;
  Real value(Index m) const { return f[m - 1]; }
  void entered(int, const Node3&, const Node3&, Index, Real) const {}
  void cleared(int) const {}
  void rotated(int, int, Rotation) const {}
};

template <class Rhs>
class Equations {
 public:
  explicit Equations(const Rhs& sides) : sides_(sides) {}
  Real* column(int c) { return cols_ + (c - 1) * row_length; }
  Real entry(Index i, Index j) const { return cols_[(i - 1) * row_length + (j - 1)]; }

  // Folds column `target` into triangle rows from..to: each rotation
  // annihilates entry j of the equation against the diagonal of row j.
  void fold(int target, int from, int to) {
    Real* eq = column(target);
    for (int j = from; j <= to; ++j) {
      Real* row = column(j);
      const Rotation rot = givens(row[j - 1], eq[j - 1]);
      rotate(row_length - j, rot, row + j, eq + j);
      sides_.rotated(j - 1, target - 1, rot);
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

  // Where equation e of a batch goes: its own column while it is to become
  // row e of the triangle, a column of its own beyond the array after that.
  Real* batch_column(Index e) {
    return e <= n_unknowns ? column(static_cast<int>(e)) : extra_ + (e - row_length) * row_length;
  }

  // Folds the equations 1..count written by batch_column() into the
  // triangle. Rotation (e, j), equation e against row j, needs (e, j - 1)
  // and (e - 1, j) only, so the rotations with the same e + j are done
  // together and their latencies overlap; every entry still sees its
  // rotations in the order of fold(). Column 10 is left as scratch.
  void fold_batch(Index count) {
    for (Index t = 3; t <= count + n_unknowns; ++t) {
      const Index j_first = std::max<Index>(1, t - count);
      const Index j_last = std::min<Index>(n_unknowns, (t - 1) / 2);
      for (Index j = j_first; j <= j_last; ++j) {
        Real* row = column(static_cast<int>(j));
        Real* eq = batch_column(t - j);
        const Rotation rot = givens(row[j - 1], eq[j - 1]);
        rotate(static_cast<Int>(row_length - j), rot, row + j, eq + j);
      }
    }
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
  Real extra_[(max_candidates - n_unknowns) * row_length];
  Rhs sides_;
};

// The outcome of fold_node(): the status, the squared radius of influence
// once fixed, and the scales of the unknowns.
struct FoldedNode {
  Int status = kFitOk;
  bool radius_fixed = false;
  Real radius_sq = 0.0;
  Real mean_dist_sq = 0.0;
  Real mean_dist = 0.0;
};

inline bool well_conditioned(Real dmin, Real fit_radius) { return dmin * fit_radius >= cond_tol; }

inline bool ties(Real s_new, Real s_old) { return (s_new - s_old) / s_new < tie_tol; }

// Collects the neighbours of node k and folds their equations into eqs,
// enlarged and damped as the conditioning asks. On kFitOk the system is
// ready to solve and the grid is left unmarked; on failure node k and its
// collected neighbours stay marked.
template <class Rhs>
FoldedNode fold_node(Index k, const Real* x, const Real* y, const Real* z, const Rhs& sides,
                     Equations<Rhs>& eqs, Index limit, Int n_fit, Int n_weight, Int n_cell,
                     const Int* cell_head, Int* node_next, const Real* corner,
                     const Real* extent, SearchPath path) {
  auto toggle_mark = [node_next](Index m) { node_next[m - 1] = -node_next[m - 1]; };
  Int candidates[max_candidates] = {};
  FoldedNode result;
  auto fail = [&](Int status) {
    result.status = status;
    return result;
  };
  const Node3 center{x[k - 1], y[k - 1], z[k - 1], sides.value(k)};
  // Calls of the search most nodes make: one beyond both counts, and one
  // more for a tie; a node that needs more has its neighbours gathered again.
  const Index wanted = std::min<Index>(std::max(n_fit, n_weight) + 2, limit);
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
  result.mean_dist_sq = mean_dist_sq;
  result.mean_dist = mean_dist;

  auto add_equation = [&](Index e) {
    const int target = e <= row_length ? static_cast<int>(e) : row_length;
    const Index m = candidates[e - 1];
    const Node3 other{x[m - 1], y[m - 1], z[m - 1], sides.value(m)};
    least_squares_row(center, other, mean_dist, mean_dist_sq, fit_radius, eqs.column(target));
    sides.entered(target, center, other, m, fit_radius);
    if (e >= 2) eqs.fold(target, 1, static_cast<int>(std::min<Index>(e - 1, n_unknowns)));
  };
  if constexpr (Rhs::kBatch) {
    for (Index e = 1; e <= equation_count; ++e) {
      const Index m = candidates[e - 1];
      least_squares_row(center, {x[m - 1], y[m - 1], z[m - 1], sides.value(m)}, mean_dist,
                        mean_dist_sq, fit_radius, eqs.batch_column(e));
    }
    eqs.fold_batch(equation_count);
  } else {
    for (Index e = 1; e <= equation_count; ++e) add_equation(e);
  }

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
      sides.cleared(row_length);
      eqs.fold(row_length, i, n_unknowns);
    }
    if (!well_conditioned(eqs.smallest_diagonal(), fit_radius)) return fail(kFitIllConditioned);
  }

  toggle_mark(k);
  for (Index e = 1; e <= candidate_count; ++e) toggle_mark(candidates[e - 1]);
  return result;
}

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_NODE_FIT_H
