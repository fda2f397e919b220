// Trivariate fit and evaluation of many value fields on one set of nodes
// (see shared/fields.h). The node fit is the system of node_fit.h with F
// right-hand sides rotated beside the triangle (fields.cpp); the blend
// follows blend_value() and blend_gradient() of blend.h with one weight per
// node for all fields.
#ifndef TAVIK_TRIVARIATE_FIELDS_H
#define TAVIK_TRIVARIATE_FIELDS_H

#include <algorithm>
#include <cmath>

#include "trivariate/blend.h"
#include "trivariate/grid.h"
#include "shared/fields.h"

namespace tavik::trivariate {

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x 9) on kFitOk. work holds 22 x FieldRows::padded(F) reals; a
// trace, when given, records the operations on the right-hand sides.
Int fit_node_fields(Index k, const Real* x, const Real* y, const Real* z, const Real* values,
                    Index n_fields, Index limit, Int n_fit, Int n_weight, Int n_cell,
                    const Int* cell_head, Int* node_next, const Real* corner,
                    const Real* extent, Real* radius_sq, Real* coef, Real* work, shared::FieldTrace* trace = nullptr);

// The prepared fit of many fields seen by shared::evaluate_field_points().
struct TrivariateFields {
  Index n;
  const Real* xs[3];
  const Real* rsq;
  Index nc;
  const Real* gmin;
  const Real* size;
  Real rmax;
  const Int* rank;     // internal position of each index position
  const Real* values;  // F x n, internal order
  const Real* coef;    // internal order, F x 9 x n
  Index nf;
  Index n_eval;
  Real* out;
  Real* sums;  // 8 F

  Index dim() const { return 3; }
  Real coord(Index k, Index j) const { return xs[j][k]; }
  Real radius_sq(Index k) const { return rsq[k]; }
  Real dist_sq(Index k, const Real* p) const {
    return squared_distance(p[0] - xs[0][k], p[1] - xs[1][k], p[2] - xs[2][k]);
  }
  Real grid_min(Index j) const { return gmin[j]; }
  Real cell_size(Index j) const { return size[j]; }
  Index n_cell() const { return nc; }
  Real radius_max() const { return rmax; }

  bool walked(Index k, const Real* p) const {
    for (Index j = 0; j < 3; ++j) {
      const Real delta = p[j] - gmin[j];
      const Index lo = std::max<Index>(1, trunc_saturated((delta - rmax) / size[j]) + 1);
      const Index hi = std::min<Index>(nc, trunc_saturated((delta + rmax) / size[j]) + 1);
      const Index c = cell_of((xs[j][k] - gmin[j]) / size[j], nc);
      if (c < lo || c > hi) return false;
    }
    return true;
  }

  // Point i's results lie together (the caller transposes them).
  Real& result(Index i, Index c, Index width, Index f) const {
    return out[(c + width * f) + width * nf * i];
  }

  bool blend_fields(const Int* nodes, Index count, const Real* p, bool gradient,
                    Index i) const {
    Real* swq = sums;
    for (Index f = 0; f < (gradient ? 4 : 1) * nf; ++f) sums[f] = 0.0;
    Real sw = 0.0;
    Index hit = -1;
    if (!gradient) {
      for (Index c = 0; c < count; ++c) {
        const Index l = nodes[c];
        const Real dx = p[0] - xs[0][l];
        const Real dy = p[1] - xs[1][l];
        const Real dz = p[2] - xs[2][l];
        const Real d_sq = squared_distance(dx, dy, dz);
        const Real rho = rsq[l];
        if (!(d_sq < rho)) continue;
        if (d_sq == 0.0) {
          hit = rank[l];
          break;
        }
        const Real rho_s = rho * d_sq;
        const Real raw = raw_weight(rho, d_sq, rho_s, std::sqrt(rho_s));
        const Real w = (raw < 0.0) ? 0.0 : raw;
        const Real* fl = values + rank[l] * nf;
        const Real* cl = coef + rank[l] * 9 * nf;
        const Real dxx = dx * dx, dyy = dy * dy, dzz = dz * dz;
        for (Index f = 0; f < nf; ++f) {
          const Real q = cl[f] * dxx + cl[nf + f] * dx * dy + cl[2 * nf + f] * dyy +
                         cl[3 * nf + f] * dx * dz + cl[4 * nf + f] * dy * dz +
                         cl[5 * nf + f] * dzz + cl[6 * nf + f] * dx + cl[7 * nf + f] * dy +
                         cl[8 * nf + f] * dz + fl[f];
          swq[f] = swq[f] + w * q;
        }
        sw = sw + w;
      }
      for (Index f = 0; f < nf; ++f) {
        result(i, 0, 1, f) = hit >= 0 ? values[hit * nf + f] : (sw == 0.0 ? 0.0 : swq[f] / sw);
      }
      return hit >= 0 || sw != 0.0;
    }
    Real* swqg[3] = {sums + nf, sums + 2 * nf, sums + 3 * nf};
    Real swg[3] = {0.0, 0.0, 0.0};
    for (Index c = 0; c < count; ++c) {
      const Index l = nodes[c];
      const Real dx = p[0] - xs[0][l];
      const Real dy = p[1] - xs[1][l];
      const Real dz = p[2] - xs[2][l];
      const Real d_sq = squared_distance(dx, dy, dz);
      const Real rho = rsq[l];
      if (!(d_sq < rho)) continue;
      if (d_sq == 0.0) {
        hit = rank[l];
        break;
      }
      const Real rho_s = rho * d_sq;
      const Real r = std::sqrt(rho_s);
      const Real raw = raw_weight(rho, d_sq, rho_s, r);
      const bool negative = raw < 0.0;
      const Real w = negative ? 0.0 : raw;
      const Real t = negative ? 0.0 : 2.0 * (r - rho) / (rho_s * d_sq);
      const Real wx = t * dx;
      const Real wy = t * dy;
      const Real wz = t * dz;
      const Real* fl = values + rank[l] * nf;
      const Real* cl = coef + rank[l] * 9 * nf;
      for (Index f = 0; f < nf; ++f) {
        const Real c0 = cl[f], c1 = cl[nf + f], c2 = cl[2 * nf + f], c3 = cl[3 * nf + f];
        const Real c4 = cl[4 * nf + f], c5 = cl[5 * nf + f], c6 = cl[6 * nf + f];
        const Real c7 = cl[7 * nf + f], c8 = cl[8 * nf + f];
        const Real gx = 2.0 * c0 * dx + c1 * dy + c3 * dz;
        const Real gy = c1 * dx + 2.0 * c2 * dy + c4 * dz;
        const Real gz = c3 * dx + c4 * dy + 2.0 * c5 * dz;
        const Real q = 0.5 * (dx * gx + dy * gy + dz * gz) + c6 * dx + c7 * dy + c8 * dz + fl[f];
        swq[f] = swq[f] + w * q;
        swqg[0][f] = swqg[0][f] + (wx * q + w * (gx + c6));
        swqg[1][f] = swqg[1][f] + (wy * q + w * (gy + c7));
        swqg[2][f] = swqg[2][f] + (wz * q + w * (gz + c8));
      }
      sw = sw + w;
      swg[0] = swg[0] + wx;
      swg[1] = swg[1] + wy;
      swg[2] = swg[2] + wz;
    }
    const Real sw2 = sw * sw;
    for (Index f = 0; f < nf; ++f) {
      if (hit >= 0) {
        const Real* cl = coef + hit * 9 * nf;
        result(i, 0, 4, f) = values[hit * nf + f];
        for (Index j = 0; j < 3; ++j) result(i, 1 + j, 4, f) = cl[(6 + j) * nf + f];
      } else if (sw == 0.0) {
        for (Index j = 0; j < 4; ++j) result(i, j, 4, f) = 0.0;
      } else {
        result(i, 0, 4, f) = swq[f] / sw;
        for (Index j = 0; j < 3; ++j) {
          result(i, 1 + j, 4, f) = (sw * swqg[j][f] - swq[f] * swg[j]) / sw2;
        }
      }
    }
    return hit >= 0 || sw != 0.0;
  }
};

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_FIELDS_H
