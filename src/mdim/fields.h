// m-dimensional fit and evaluation of many value fields on one set of nodes
// (see shared/fields.h). The node fit is the system of node_fit.h with F
// right-hand sides rotated beside the triangle (fields.cpp); the blend
// follows blend_value() and blend_gradient() of blend.h with one weight per
// node for all fields.
#ifndef TAVIK_MDIM_FIELDS_H
#define TAVIK_MDIM_FIELDS_H

#include <algorithm>
#include <cmath>

#include "mdim/blend.h"
#include "mdim/mdim.h"
#include "shared/fields.h"

namespace tavik::mdim {

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x nq) on kFitOk. work holds (2 row_len + 1) x FieldRows::padded(F) reals; a
// trace, when given, records the operations on the right-hand sides.
Int fit_node_fields(Int k, Int n_dim, Int n_nodes, const Real* x, const Real* values,
                    Index n_fields, Int n_fit, Int n_weight, Int n_cell, Index limit,
                    Index row_len, const FitArrays& a, Real* radius_sq, Real* coef, Real* work, shared::FieldTrace* trace = nullptr);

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
  const Int* rank;     // internal position of each index position
  const Real* values;  // F x n, internal order
  const Real* coef;    // internal order, F x nq x n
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

  // Point i's results lie together (the caller transposes them).
  Real& result(Index i, Index c, Index width, Index f) const {
    return out[(c + width * f) + width * nf * i];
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
        hit = rank[k];
        break;
      }
      Real w = (r_sq + d_sq - 2.0 * std::sqrt(d_sq * r_sq)) / (d_sq * r_sq);
      if (w < 0.0) w = 0.0;
      for (Index j = 0; j < m; ++j) off[j] = p[j] - x[j + k * m];
      const Index r = rank[k];
      nodal_values(r, off, q, inner);
      sw += w;
      for (Index f = 0; f < nf; ++f) swq[f] += w * q[f];
      if (!gradient) continue;
      const Real root = std::sqrt(d_sq * r_sq);
      const Real t = (w == 0.0) ? 0.0 : 2.0 * (root - r_sq) / (d_sq * r_sq * d_sq);
      for (Index j = 1; j <= m; ++j) {
        Real* g = inner;
        const Real* b = coefficients(r, mm + j);
        for (Index f = 0; f < nf; ++f) g[f] = b[f];
        for (Index ii = 1; ii <= j; ++ii) {
          const Real* a = coefficients(r, j * (j - 1) / 2 + ii);
          const Real o = off[ii - 1];
          for (Index f = 0; f < nf; ++f) g[f] += a[f] * o;
        }
        for (Index l = j; l <= m; ++l) {
          const Real* a = coefficients(r, l * (l - 1) / 2 + j);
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

}  // namespace tavik::mdim

#endif  // TAVIK_MDIM_FIELDS_H
