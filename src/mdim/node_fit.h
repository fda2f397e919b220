// The least-squares system of one m-dimensional node, written once for one
// value per node (fit.cpp) and for many (fields.cpp).
//
// work_rows is row_len x row_len with one equation per column, columns
// 1..nq the triangle (equation j with its diagonal entry at position j) and
// column row_len the incoming equation; entry row_len of a column is its
// right-hand side.
//
// The right-hand sides are a policy: SingleField keeps the single one in entry
// row_len of each column; with many fields they sit beside the triangle
// and every rotation is repeated on them. The families' node fits read
// alike (trivariate/node_fit.h); their differences are deliberate: here a
// tie is measured against the previous distance, the damping rows go in
// only when the system at the candidate limit fails the conditioning test,
// and a rotation with c = 1 or s = 0 is skipped.
#ifndef TAVIK_MDIM_NODE_FIT_H
#define TAVIK_MDIM_NODE_FIT_H

#include <algorithm>
#include <cmath>

#include "mdim/mdim.h"
#include "mdim/neighbours.h"
#include "shared/rotation.h"

namespace tavik::mdim {

// One value per node, carried in the equations themselves.
struct SingleField {
  // Nothing beside the equations: a batch of them can be folded as a
  // wavefront (NodeSystem::fold_batch).
  static constexpr bool kBatch = true;
  const Real* f;  // what write_row() reads the values from
  void entered(Index, Int, Int, Real) const {}
  void cleared(Index) const {}
  void rotated(Index, Index, Rotation) const {}
};

template <class Rhs>
class NodeSystem {
 public:
  NodeSystem(Int n_dim, const Real* x, const Rhs& sides, Index row_len, Real* work_rows)
      : n_dim_(n_dim), x_(x), sides_(sides), row_len_(row_len), nq_(row_len - 1),
        w_(work_rows, row_len) {}

  // Adds equation number r (1-based) of node k and neighbour `other`.
  void add_equation(Index r, Int k, Int other, Real mean_dist, Real mean_dist_sq,
                    Real fit_radius) {
    const Index q = std::min(r, row_len_);
    write_row(n_dim_, x_, sides_.f, k, other, mean_dist, mean_dist_sq, fit_radius, w_.column(q));
    sides_.entered(q, k, other, fit_radius);
    if (r >= 2) reduce(q, 1);
  }

  // Unit row on quadratic term j, reduced against the triangle.
  void add_damping_row(Index j) {
    Real* col = w_.column(row_len_);
    col[j - 1] = damping_value;
    for (Index i = j + 1; i <= row_len_; ++i) col[i - 1] = 0.0;
    sides_.cleared(row_len_);
    reduce(row_len_, j);
  }

  // Equations 1..count (of node k and the neighbours `others`) folded into
  // the triangle, with the same bits as add_equation() one by one. Equation
  // r goes to column r while it is to become row r of the triangle, to a
  // column of its own beyond work_rows after that. Rotation (r, j),
  // equation r against row j, needs (r, j - 1) and (r - 1, j) only, so the
  // rotations with the same r + j are done together and their latencies
  // overlap; every entry still sees its rotations in the order of
  // add_equation(), and column row_len ends as the last equation left it.
  // False (nothing done) when the columns beyond work_rows do not suffice.
  bool add_batch(Index count, Int k, const Int* others, Real mean_dist, Real mean_dist_sq,
                 Real fit_radius) {
    if (count >= row_len_ && (count - nq_) * row_len_ > kExtra) return false;
    auto column = [&](Index r) { return r <= nq_ ? w_.column(r) : extra_ + (r - row_len_) * row_len_; };
    for (Index r = 1; r <= count; ++r) {
      write_row(n_dim_, x_, sides_.f, k, others[r - 1], mean_dist, mean_dist_sq, fit_radius,
                column(r));
    }
    for (Index t = 3; t <= count + nq_; ++t) {
      const Index j_first = std::max<Index>(1, t - count);
      const Index j_last = std::min<Index>(nq_, (t - 1) / 2);
      for (Index j = j_first; j <= j_last; ++j) {
        Real* row = w_.column(j);
        Real* eq = column(t - j);
        const Rotation rot = givens(row[j - 1], eq[j - 1]);
        rotate_unless_c1_or_s0(static_cast<Int>(row_len_ - j), rot, row + j, eq + j);
      }
    }
    if (count >= row_len_) std::copy(column(count), column(count) + row_len_, w_.column(row_len_));
    return true;
  }

  Real smallest_diagonal() const {
    Real d_min = std::fabs(w_(1, 1));
    for (Index j = 2; j <= nq_; ++j) d_min = std::min(d_min, std::fabs(w_(j, j)));
    return d_min;
  }

  // Row i of the triangle is column i: entry (i, j) is w(j, i).
  Real entry(Index i, Index j) const { return w_(j, i); }

  // Back substitution into the coefficients row[(t - 1) * stride], t = 1..nq,
  // then unscaling.
  void solve(Real* row, Index stride, Index mm, Real mean_dist, Real mean_dist_sq) const {
    auto c = [row, stride](Index t) -> Real& { return row[(t - 1) * stride]; };
    for (Index j = nq_; j >= 1; --j) {
      Real sum = 0.0;
      for (Index l = j + 1; l <= nq_; ++l) sum += w_(l, j) * c(l);
      c(j) = (w_(row_len_, j) - sum) / w_(j, j);
    }
    for (Index j = 1; j <= mm; ++j) c(j) = c(j) / mean_dist_sq;
    for (Index j = mm + 1; j <= nq_; ++j) c(j) = c(j) / mean_dist;
  }

 private:
  // Annihilates entries first .. q-1 of column q against the diagonal.
  void reduce(Index q, Index first) {
    for (Index j = first; j < q; ++j) {
      const Rotation rot = givens(w_(j, j), w_(j, q));
      rotate_unless_c1_or_s0(static_cast<Int>(row_len_ - j), rot, &w_(j + 1, j), &w_(j + 1, q));
      sides_.rotated(j, q, rot);
    }
  }

  // Columns for the equations of a batch beyond work_rows: enough for the
  // candidate limit in every dimension a gathered fit takes.
  static constexpr Index kExtra = 2560;
  Real extra_[kExtra];
  Int n_dim_;
  const Real* x_;
  Rhs sides_;
  Index row_len_;
  Index nq_;
  ColMajor1<Real> w_;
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

// Collects the neighbours of node k and folds their equations into
// `system`, enlarged and damped as the conditioning asks. On kFitOk the
// system is ready to solve and the grid is left unmarked; on failure node
// k and its collected neighbours stay marked. With `settle`, every way out
// after a failure, and the success of the last node, leaves search_work as
// the plain searches would.
template <class Rhs>
FoldedNode fold_node(Int k, Int n_dim, Int n_nodes, const Real* x, Int n_fit, Int n_weight,
                     Int n_cell, Index limit, Index row_len, const FitArrays& a,
                     NodeSystem<Rhs>& system, SearchPath path, bool settle) {
  const Index m = n_dim;
  const Index nq = row_len - 1;
  const Index mm = nq - m;
  const ColMajor1<const Real> xs(x, m);
  const Vec1<Int> next(a.node_next);
  FoldedNode result;
  // The node's gathered neighbours, or null for the plain search.
  NeighbourStream* stream = nullptr;
  auto search = [&](Int kk) {
    if (stream != nullptr) return stream->next();
    return next_nearest(n_dim, x, kk, n_cell, a.cell_size, a.grid_min, a.cell_head,
                        a.node_next, a.search_work);
  };
  auto leave = [&](Int status) {
    if (settle && stream != nullptr) stream->settle();
    result.status = status;
    return result;
  };
  auto dist_sq = [&](Int kk, Int other) {
    Real sum = 0.0;
    for (Index j = 1; j <= m; ++j) {
      const Real d = xs(j, other) - xs(j, kk);
      sum += d * d;
    }
    return sum;
  };
  Int candidates[candidate_capacity];  // candidates[n - 1] is candidate n

  next(k) = -next(k);
  // Calls of the search most nodes make: one beyond both counts, and one
  // more for a tie; a node that needs more has its neighbours gathered again.
  const Index wanted = std::min<Index>(std::max(n_fit, n_weight) + 2, limit);
  NeighbourStream node_stream(n_dim, x, k, n_cell, a.cell_size, a.grid_min, a.cell_head,
                              a.node_next, a.search_work, wanted);
  stream = (path == SearchPath::kGathered) ? &node_stream : nullptr;
  const Nearest first = search(k);
  if (first.node == 0 || first.dist_sq == 0.0) return leave(kFitDuplicate);
  candidates[0] = first.node;
  Index candidate_count = 1;

  // Collection: both radii are taken at a candidate not tied with its
  // predecessor, so equal distances fall on one side of each radius.
  Real sum = first.dist_sq;
  Real weight_sq = 0.0;
  Real fit_radius = 0.0;
  Real d_prev = first.dist_sq;
  Real d_n = first.dist_sq;
  Index equation_count = 0;
  Real mean_dist_sq = 0.0;
  bool at_limit = false;
  for (;;) {
    const Nearest found = search(k);
    if (found.node == 0) return leave(kFitDuplicate);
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
    if (weight_sq == 0.0 && n > n_weight) weight_sq = d_n;
    if (fit_radius == 0.0 && n > n_fit) {
      fit_radius = std::sqrt(d_n);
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
    if (weight_sq == 0.0) weight_sq = radius_growth * d_n;
    if (fit_radius == 0.0) {
      fit_radius = std::sqrt(radius_growth * d_n);
      equation_count = limit;
      mean_dist_sq = sum / static_cast<Real>(limit);
    }
  }
  result.radius_fixed = true;
  result.radius_sq = weight_sq;
  const Real mean_dist = std::sqrt(mean_dist_sq);
  result.mean_dist_sq = mean_dist_sq;
  result.mean_dist = mean_dist;

  // Equations, then extension steps while the system is ill-conditioned.
  Index in_system = 0;
  Real d_last = d_n;  // the squared distance obtained last
  if constexpr (Rhs::kBatch) {
    if (system.add_batch(equation_count, k, candidates, mean_dist, mean_dist_sq, fit_radius)) {
      in_system = equation_count;
    }
  }
  for (;;) {
    for (Index r = in_system + 1; r <= equation_count; ++r) {
      system.add_equation(r, k, candidates[r - 1], mean_dist, mean_dist_sq, fit_radius);
    }
    in_system = equation_count;
    if (system.smallest_diagonal() * fit_radius >= cond_tol) break;

    if (equation_count == limit) {
      for (Index j = 1; j <= mm; ++j) system.add_damping_row(j);
      if (system.smallest_diagonal() * fit_radius >= cond_tol) break;
      return leave(kFitIllConditioned);
    }

    for (;;) {
      ++equation_count;
      if (equation_count == limit) {
        fit_radius = std::sqrt(radius_growth * d_last);
        break;
      }
      Real d_next;
      if (equation_count < candidate_count) {
        d_next = dist_sq(k, candidates[equation_count]);
      } else {
        const Nearest found = search(k);
        if (found.node == 0) return leave(kFitDuplicate);
        candidates[candidate_count] = found.node;
        ++candidate_count;
        d_next = found.dist_sq;
      }
      const bool tied = (d_next - d_last) / d_last < tie_tol;
      d_last = d_next;
      if (!tied) {
        fit_radius = std::sqrt(d_next);
        break;
      }
    }
  }

  if (k == n_nodes) leave(kFitOk);
  next(k) = -next(k);
  for (Index i = 0; i < candidate_count; ++i) {
    const Int c = candidates[i];
    next(c) = -next(c);
  }
  return result;
}

}  // namespace tavik::mdim

#endif  // TAVIK_MDIM_NODE_FIT_H
