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
#include "mdim/neighbours.h"
#include "mdim/registration.h"
#include "shared/rotation.h"

namespace tavik::mdim {

namespace {

bool all_finite(const Real* v, Index n) {
  for (Index i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// One node's least-squares system in work_rows.
class NodeSystem {
 public:
  NodeSystem(Int n_dim, const Real* x, const Real* f, Index row_len, Real* work_rows)
      : n_dim_(n_dim), x_(x), f_(f), row_len_(row_len), nq_(row_len - 1),
        w_(work_rows, row_len) {}

  // Adds equation number r (1-based) of node k and neighbour `other`.
  void add_equation(Index r, Int k, Int other, Real mean_dist, Real mean_dist_sq,
                    Real fit_radius) {
    const Index q = std::min(r, row_len_);
    write_row(n_dim_, x_, f_, k, other, mean_dist, mean_dist_sq, fit_radius, w_.column(q));
    if (r >= 2) reduce(q, 1);
  }

  // Unit row on quadratic term j, reduced against the triangle.
  void add_damping_row(Index j) {
    Real* col = w_.column(row_len_);
    col[j - 1] = damping_value;
    for (Index i = j + 1; i <= row_len_; ++i) col[i - 1] = 0.0;
    reduce(row_len_, j);
  }

  Real smallest_diagonal() const {
    Real d_min = std::fabs(w_(1, 1));
    for (Index j = 2; j <= nq_; ++j) d_min = std::min(d_min, std::fabs(w_(j, j)));
    return d_min;
  }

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
    }
  }

  Int n_dim_;
  const Real* x_;
  const Real* f_;
  Index row_len_;
  Index nq_;
  ColMajor1<Real> w_;
};

}  // namespace

NodeFit fit_node(Int k, Int n_dim, Int n_nodes, const Real* x, const Real* f, Int n_fit,
                 Int n_weight, Int n_cell, Index limit, Index row_len, const FitArrays& a,
                 Real* coef_row, Index coef_stride, SearchPath path) {
  const Index m = n_dim;
  const Index nq = row_len - 1;
  const Index mm = nq - m;
  const ColMajor1<const Real> xs(x, m);
  const Vec1<Int> next(a.node_next);
  NodeSystem system(n_dim, x, f, row_len, a.work_rows);
  NodeFit result;
  // The node's gathered neighbours, or null for the plain search.
  NeighbourStream* stream = nullptr;
  auto search = [&](Int kk) {
    if (stream != nullptr) return stream->next();
    return next_nearest(n_dim, x, kk, n_cell, a.cell_size, a.grid_min, a.cell_head,
                        a.node_next, a.search_work);
  };
  // Every way out of a node's fit leaves search_work as the searches would.
  auto leave = [&](Int status) {
    if (stream != nullptr) stream->settle();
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
  // Calls of the search most nodes make: a few beyond both counts (ties).
  const Index wanted = std::min<Index>(std::max(n_fit, n_weight) + 8, limit);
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
  Real rw_sq = 0.0;
  Real rq = 0.0;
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
  result.radius_fixed = true;
  result.radius_sq = rw_sq;
  const Real mean_dist = std::sqrt(mean_dist_sq);

  // Equations, then extension steps while the system is ill-conditioned.
  Index in_system = 0;
  Real d_last = d_n;  // the squared distance obtained last
  for (;;) {
    for (Index r = in_system + 1; r <= equation_count; ++r) {
      system.add_equation(r, k, candidates[r - 1], mean_dist, mean_dist_sq, rq);
    }
    in_system = equation_count;
    if (system.smallest_diagonal() * rq >= cond_tol) break;

    if (equation_count == limit) {
      for (Index j = 1; j <= mm; ++j) system.add_damping_row(j);
      if (system.smallest_diagonal() * rq >= cond_tol) break;
      return leave(kFitIllConditioned);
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
        const Nearest found = search(k);
        if (found.node == 0) return leave(kFitDuplicate);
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

  system.solve(coef_row, coef_stride, mm, mean_dist, mean_dist_sq);
  if (k == n_nodes) leave(kFitOk);
  next(k) = -next(k);
  for (Index i = 0; i < candidate_count; ++i) {
    const Int c = candidates[i];
    next(c) = -next(c);
  }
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
