// m-dimensional fit and evaluation of many value fields on one set of nodes
// (see shared/fields.h). The node fit follows fit_node() of fit.cpp step
// for step, with F right-hand sides rotated beside the triangle; the blend
// follows blend_value() and blend_gradient() of blend.h with one weight per
// node for all fields.
#include <algorithm>
#include <cmath>

#include "mdim/blend.h"
#include "mdim/mdim.h"
#include "mdim/neighbours.h"
#include "shared/fields_calls.h"
#include "shared/fields_routines.h"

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
      rhs_.set_difference(q - 1, values_ + (k - 1) * nf, values_ + (other - 1) * nf, w);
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
      const Rotation rot = make_rotation(w_(j, j), w_(j, q));
      apply_rotation(static_cast<Int>(row_len_ - j), rot, &w_(j + 1, j), &w_(j + 1, q));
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
// (F x nq) on status_ok. work holds (2 row_len + 1) F reals.
Int fit_node_fields(Int k, Int n_dim, Int n_nodes, const Real* x, const Real* values,
                    Index n_fields, Int n_fit, Int n_weight, Int n_cell, Index limit,
                    Index row_len, const FitArrays& a, Real* radius_sq, Real* coef, Real* work) {
  const Index m = n_dim;
  const Index nq = row_len - 1;
  const Index mm = nq - m;
  const ColMajor1<const Real> xs(x, m);
  const Vec1<Int> next(a.node_next);
  const shared::FieldRows rhs(n_fields, work);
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
  if (first.node == 0 || first.dist_sq == 0.0) return status_no_neighbour;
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
    if (found.node == 0) return status_no_neighbour;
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
      return status_ill_conditioned;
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
        if (found.node == 0) return status_no_neighbour;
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

  Real* u = work + row_len * n_fields;
  Real* scratch = u + nq * n_fields;
  rhs.solve([&](Index i, Index j) { return system.entry(i, j); }, nq, mm, mean_dist_sq, mean_dist,
            u, scratch, coef);
  (void)n_nodes;
  next(k) = -next(k);
  for (Index i = 0; i < candidate_count; ++i) {
    const Int c = candidates[i];
    next(c) = -next(c);
  }
  return status_ok;
}

namespace {

Index fields_dim(SEXP prepared) {
  const int d = tavik::shared::int_scalar(tavik::shared::list_field(prepared, "n_dim"), "n_dim");
  if (d < 1 || d > kMaxGradientDim) Rf_error("unusable number of dimensions");
  return d;
}

shared::Layout fields_layout(Index d) { return {d, d * (d + 3) / 2, true}; }

// The prepared fit of many fields seen by shared::evaluate_field_points().
struct MdimFields {
  Index m;
  Index n;
  const Real* x;  // m x n
  const Real* rsq;
  const Real* gmin;
  const Real* size;
  Index nc;
  Real rmax;
  const Real* values;  // F x n
  const Real* coef;    // F x nq x n
  Index nf;
  Index n_eval;
  Real* out;
  Real* sums;  // (m + 4) F

  Index dim() const { return m; }
  Real coord(Index k, Index j) const { return x[j + k * m]; }
  Real radius_sq(Index k) const { return rsq[k]; }
  Real dist_sq(Index k, const Real* p) const {
    Real d_sq = 0.0;
    for (Index j = 0; j < m; ++j) {
      const Real d = p[j] - x[j + k * m];
      d_sq += d * d;
    }
    return d_sq;
  }
  Real grid_min(Index j) const { return gmin[j]; }
  Real cell_size(Index j) const { return size[j]; }
  Index n_cell() const { return nc; }
  Real radius_max() const { return rmax; }

  bool walked(Index k, const Real* p) const {
    for (Index j = 0; j < m; ++j) {
      const Real delta = p[j] - gmin[j];
      const Index first = std::max<Index>(1, trunc_saturated((delta - rmax) / size[j]) + 1);
      const Index last = std::min<Index>(
          nc, std::max(trunc_saturated((delta + rmax) / size[j]) + 1,
                       trunc_saturated((delta + rmax) / size[j] + 1.0)));
      const Index c = node_cell(coord(k, j) - gmin[j], size[j], nc);
      if (c < first || c > last) return false;
    }
    return true;
  }

  Real& result(Index i, Index c, Index width, Index f) const {
    return out[i + n_eval * (c + width * f)];
  }

  // Coefficient t (1-based) of node k for all fields.
  const Real* coefficients(Index k, Index t) const {
    return coef + nf * ((t - 1) + (m * (m + 3) / 2) * k);
  }

  // q[f] = Q_k(p) of every field, in the nested form of node_terms().
  void nodal_values(Index k, const Real* off, Real* q, Real* inner) const {
    const Index mm = m * (m + 1) / 2;
    const Real* fk = values + k * nf;
    for (Index f = 0; f < nf; ++f) q[f] = fk[f];
    for (Index l = 1; l <= m; ++l) {
      const Real* b = coefficients(k, mm + l);
      for (Index f = 0; f < nf; ++f) inner[f] = b[f];
      for (Index i = 1; i <= l; ++i) {
        const Real* a = coefficients(k, l * (l - 1) / 2 + i);
        const Real o = off[i - 1];
        for (Index f = 0; f < nf; ++f) inner[f] += a[f] * o;
      }
      const Real o = off[l - 1];
      for (Index f = 0; f < nf; ++f) q[f] += o * inner[f];
    }
  }

  bool blend_fields(const Int* nodes, Index count, const Real* p, bool gradient,
                    Index i) const {
    const Index width = gradient ? m + 1 : 1;
    Real* swq = sums;
    Real* q = sums + nf;
    Real* inner = sums + 2 * nf;
    Real* swq_grad = sums + 3 * nf;  // m x F
    for (Index f = 0; f < (gradient ? m + 3 : 3) * nf; ++f) sums[f] = 0.0;
    Real sw = 0.0;
    Real sw_grad[kMaxGradientDim] = {};
    Real off[kMaxGradientDim];
    Index hit = -1;
    const Index mm = m * (m + 1) / 2;
    for (Index c = 0; c < count; ++c) {
      const Index k = nodes[c];
      const Real d_sq = dist_sq(k, p);
      const Real r_sq = rsq[k];
      if (!(d_sq < r_sq)) continue;
      if (d_sq == 0.0) {
        hit = k;
        break;
      }
      Real w = (r_sq + d_sq - 2.0 * std::sqrt(d_sq * r_sq)) / (d_sq * r_sq);
      if (w < 0.0) w = 0.0;
      for (Index j = 0; j < m; ++j) off[j] = p[j] - x[j + k * m];
      nodal_values(k, off, q, inner);
      sw += w;
      for (Index f = 0; f < nf; ++f) swq[f] += w * q[f];
      if (!gradient) continue;
      const Real root = std::sqrt(d_sq * r_sq);
      const Real t = (w == 0.0) ? 0.0 : 2.0 * (root - r_sq) / (d_sq * r_sq * d_sq);
      for (Index j = 1; j <= m; ++j) {
        Real* g = inner;
        const Real* b = coefficients(k, mm + j);
        for (Index f = 0; f < nf; ++f) g[f] = b[f];
        for (Index ii = 1; ii <= j; ++ii) {
          const Real* a = coefficients(k, j * (j - 1) / 2 + ii);
          const Real o = off[ii - 1];
          for (Index f = 0; f < nf; ++f) g[f] += a[f] * o;
        }
        for (Index l = j; l <= m; ++l) {
          const Real* a = coefficients(k, l * (l - 1) / 2 + j);
          const Real o = off[l - 1];
          for (Index f = 0; f < nf; ++f) g[f] += a[f] * o;
        }
        const Real wj = t * off[j - 1];
        sw_grad[j - 1] += wj;
        Real* sg = swq_grad + (j - 1) * nf;
        for (Index f = 0; f < nf; ++f) sg[f] += wj * q[f] + w * g[f];
      }
    }
    for (Index f = 0; f < nf; ++f) {
      if (hit >= 0) {
        result(i, 0, width, f) = values[hit * nf + f];
        for (Index j = 1; j < width; ++j) result(i, j, width, f) = coefficients(hit, mm + j)[f];
      } else if (sw == 0.0) {
        for (Index j = 0; j < width; ++j) result(i, j, width, f) = 0.0;
      } else {
        result(i, 0, width, f) = swq[f] / sw;
        const Real sw2 = sw * sw;
        for (Index j = 1; j < width; ++j) {
          result(i, j, width, f) =
              (sw * swq_grad[(j - 1) * nf + f] - swq[f] * sw_grad[j - 1]) / sw2;
        }
      }
    }
    return hit >= 0 || sw != 0.0;
  }
};

}  // namespace

}  // namespace tavik::mdim

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;
namespace mdim = tavik::mdim;

SEXP tavik_mdim_fit_fields(SEXP prepared, SEXP values, SEXP n_fit_arg, SEXP n_weight_arg,
                           SEXP first_arg, SEXP last_arg) {
  const Index d = mdim::fields_dim(prepared);
  const Index n = shared::field_length(prepared, "order");
  const Real* nodes = shared::real_field(prepared, "nodes", d * n);
  Int* head = shared::int_field(prepared, "cell_head", shared::field_length(prepared, "cell_head"));
  Real* gmin = shared::real_field(prepared, "grid_min", d);
  Real* size = shared::real_field(prepared, "cell_size", d);
  const Int n_cell = shared::int_scalar(shared::list_field(prepared, "n_cell"), "n_cell");
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  const Index row_len = mdim::row_length(d);
  const Index limit = std::min<Index>(n - 1, mdim::candidate_capacity);
  const bool usable = n_fit >= row_len - 1 && std::max(n_fit, n_weight) <= limit &&
                      n_weight >= 1 && n_cell >= 1;
  const Index n_fields = shared::field_count(values, n);
  Real* work_rows = reinterpret_cast<Real*>(R_alloc(row_len * row_len, sizeof(Real)));
  Real* search_work = reinterpret_cast<Real*>(R_alloc(5 * d, sizeof(Real)));
  Real* work = reinterpret_cast<Real*>(R_alloc((2 * row_len + 1) * n_fields, sizeof(Real)));
  return shared::fit_fields_call(
      prepared, values, first_arg, last_arg, mdim::fields_layout(d), usable,
      [&](Int k, Int* links, const Real* vals, Index nf, Real* rsq, Real* coef) {
        const mdim::FitArrays a{nullptr, size, gmin, nullptr, head, links, work_rows, search_work};
        return mdim::fit_node_fields(k, static_cast<Int>(d), static_cast<Int>(n), nodes, vals, nf,
                                     n_fit, n_weight, n_cell, limit, row_len, a, rsq, coef, work);
      });
}

SEXP tavik_mdim_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                SEXP gradient) {
  const Index d = mdim::fields_dim(prepared);
  return shared::evaluate_fields_call(
      prepared, values, coef, points, gradient, mdim::fields_layout(d),
      [d](const Real* nodes, const Real* rsq, Index n_cell, const Real* gmin, const Real* size,
          Real radius_max, Index n, const Real* vals, const Real* cf, Index nf, Index n_eval,
          Real* out, Real* scratch) {
        return mdim::MdimFields{d,      n,  nodes, rsq,    gmin, size, n_cell,
                                radius_max, vals, cf, nf, n_eval, out, scratch};
      });
}
