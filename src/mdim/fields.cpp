// m-dimensional fit and evaluation of many value fields on one set of nodes
// (see shared/fields.h). The node fit follows fit_node() of fit.cpp step
// for step, with F right-hand sides rotated beside the triangle; the blend
// follows blend_value() and blend_gradient() of blend.h with one weight per
// node for all fields.
#include "mdim/fields.h"

#include <algorithm>
#include <cmath>
#include "mdim/blend.h"
#include "mdim/mdim.h"
#include "mdim/neighbours.h"
#include "shared/rotation.h"

namespace tavik::mdim {

namespace {

// The system of fit.cpp with a right-hand side per field in each column.
class FieldSystem {
 public:
  FieldSystem(Int n_dim, const Real* x, Index row_len, Real* work_rows,
              const shared::FieldRows& rhs, const Real* values)
      : n_dim_(n_dim), x_(x), row_len_(row_len), nq_(row_len - 1), w_(work_rows, row_len),
        rhs_(rhs), values_(values) {}

  void add_equation(Index r, Int k, Int other, Real mean_dist, Real mean_dist_sq,
                    Real fit_radius) {
    const Index q = std::min(r, row_len_);
    Real* col = w_.column(q);
    // The row's own right-hand side (read from the first F values) is not
    // used: the fields' come beside it.
    write_row(n_dim_, x_, values_, k, other, mean_dist, mean_dist_sq, fit_radius, col);
    Real w = 0.0;
    if (row_weight(k, other, fit_radius, w)) {
      const Index nf = rhs_.n_fields();
      rhs_.set_difference(q - 1, values_ + (k - 1) * nf, values_ + (other - 1) * nf, w, other);
    } else {
      rhs_.set_zero(q - 1);
    }
    if (r >= 2) reduce(q, 1);
  }

  void add_damping_row(Index j) {
    Real* col = w_.column(row_len_);
    col[j - 1] = damping_value;
    for (Index i = j + 1; i <= row_len_; ++i) col[i - 1] = 0.0;
    rhs_.set_zero(row_len_ - 1);
    reduce(row_len_, j);
  }

  Real smallest_diagonal() const {
    Real d_min = std::fabs(w_(1, 1));
    for (Index j = 2; j <= nq_; ++j) d_min = std::min(d_min, std::fabs(w_(j, j)));
    return d_min;
  }

  // Row i of the triangle is column i: entry (i, j) is w(j, i).
  Real entry(Index i, Index j) const { return w_(j, i); }

 private:
  bool row_weight(Int center, Int other, Real fit_radius, Real& w) const {
    const ColMajor1<const Real> xs(x_, n_dim_);
    Real sum = 0.0;
    for (Index j = 1; j <= n_dim_; ++j) {
      const Real d = xs(j, other) - xs(j, center);
      sum += d * d;
    }
    const Real dist = std::sqrt(sum);
    if (!(dist > 0.0) || !(dist < fit_radius)) return false;
    w = ((fit_radius - dist) / fit_radius) / dist;
    return true;
  }

  void reduce(Index q, Index first) {
    for (Index j = first; j < q; ++j) {
      const Rotation rot = givens(w_(j, j), w_(j, q));
      rotate_unless_c1_or_s0(static_cast<Int>(row_len_ - j), rot, &w_(j + 1, j), &w_(j + 1, q));
      if (!(rot.cos_rot == 1.0 || rot.sin_rot == 0.0)) {
        rhs_.rotate(j - 1, q - 1, rot.cos_rot, rot.sin_rot);
      }
    }
  }

  Int n_dim_;
  const Real* x_;
  Index row_len_;
  Index nq_;
  ColMajor1<Real> w_;
  shared::FieldRows rhs_;
  const Real* values_;
};

}  // namespace

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x nq) on kFitOk. work holds (2 row_len + 1) x FieldRows::padded(F) reals.
Int fit_node_fields(Int k, Int n_dim, Int n_nodes, const Real* x, const Real* values,
                    Index n_fields, Int n_fit, Int n_weight, Int n_cell, Index limit,
                    Index row_len, const FitArrays& a, Real* radius_sq, Real* coef, Real* work, shared::FieldTrace* trace) {
  const Index m = n_dim;
  const Index nq = row_len - 1;
  const Index mm = nq - m;
  const ColMajor1<const Real> xs(x, m);
  const Vec1<Int> next(a.node_next);
  const shared::FieldRows rhs(n_fields, work, trace);
  FieldSystem system(n_dim, x, row_len, a.work_rows, rhs, values);
  auto dist_sq = [&](Int kk, Int other) {
    Real sum = 0.0;
    for (Index j = 1; j <= m; ++j) {
      const Real d = xs(j, other) - xs(j, kk);
      sum += d * d;
    }
    return sum;
  };
  Int candidates[candidate_capacity];

  next(k) = -next(k);
  const Index wanted = std::min<Index>(std::max(n_fit, n_weight) + 8, limit);
  NeighbourStream stream(n_dim, x, k, n_cell, a.cell_size, a.grid_min, a.cell_head, a.node_next,
                         a.search_work, wanted);
  const Nearest first = stream.next();
  if (first.node == 0 || first.dist_sq == 0.0) return kFitDuplicate;
  candidates[0] = first.node;
  Index candidate_count = 1;

  Real sum = first.dist_sq;
  Real rw_sq = 0.0;
  Real rq = 0.0;
  Real d_prev = first.dist_sq;
  Real d_n = first.dist_sq;
  Index equation_count = 0;
  Real mean_dist_sq = 0.0;
  bool at_limit = false;
  for (;;) {
    const Nearest found = stream.next();
    if (found.node == 0) return kFitDuplicate;
    const Index n = candidate_count + 1;
    candidates[n - 1] = found.node;
    candidate_count = n;
    d_n = found.dist_sq;
    if ((d_n - d_prev) / d_prev < tie_tol) {
      sum += d_n;
      if (n == limit) {
        at_limit = true;
        break;
      }
      d_prev = d_n;
      continue;
    }
    if (rw_sq == 0.0 && n > n_weight) rw_sq = d_n;
    if (rq == 0.0 && n > n_fit) {
      rq = std::sqrt(d_n);
      equation_count = n - 1;
      mean_dist_sq = sum / static_cast<Real>(n - 1);
    }
    if (n > std::max(n_fit, n_weight)) break;
    sum += d_n;
    if (n == limit) {
      at_limit = true;
      break;
    }
    d_prev = d_n;
  }
  if (at_limit) {
    if (rw_sq == 0.0) rw_sq = radius_growth * d_n;
    if (rq == 0.0) {
      rq = std::sqrt(radius_growth * d_n);
      equation_count = limit;
      mean_dist_sq = sum / static_cast<Real>(limit);
    }
  }
  *radius_sq = rw_sq;
  const Real mean_dist = std::sqrt(mean_dist_sq);

  Index in_system = 0;
  Real d_last = d_n;
  for (;;) {
    for (Index r = in_system + 1; r <= equation_count; ++r) {
      system.add_equation(r, k, candidates[r - 1], mean_dist, mean_dist_sq, rq);
    }
    in_system = equation_count;
    if (system.smallest_diagonal() * rq >= cond_tol) break;

    if (equation_count == limit) {
      for (Index j = 1; j <= mm; ++j) system.add_damping_row(j);
      if (system.smallest_diagonal() * rq >= cond_tol) break;
      return kFitIllConditioned;
    }

    for (;;) {
      ++equation_count;
      if (equation_count == limit) {
        rq = std::sqrt(radius_growth * d_last);
        break;
      }
      Real d_next;
      if (equation_count < candidate_count) {
        d_next = dist_sq(k, candidates[equation_count]);
      } else {
        const Nearest found = stream.next();
        if (found.node == 0) return kFitDuplicate;
        candidates[candidate_count] = found.node;
        ++candidate_count;
        d_next = found.dist_sq;
      }
      const bool tied = (d_next - d_last) / d_last < tie_tol;
      d_last = d_next;
      if (!tied) {
        rq = std::sqrt(d_next);
        break;
      }
    }
  }

  Real* u = work + row_len * rhs.stride();
  Real* scratch = u + nq * rhs.stride();
  rhs.solve([&](Index i, Index j) { return system.entry(i, j); }, nq, mm, mean_dist_sq, mean_dist,
            u, scratch, coef);
  (void)n_nodes;
  next(k) = -next(k);
  for (Index i = 0; i < candidate_count; ++i) {
    const Int c = candidates[i];
    next(c) = -next(c);
  }
  return kFitOk;
}

}  // namespace tavik::mdim
