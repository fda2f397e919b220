// Planar fit and evaluation of many value fields on one set of nodes (see
// shared/fields.h). The node fit follows fit_node() of fit.cpp step for
// step: the same neighbours, radii, rows and rotations, with F right-hand
// sides rotated beside the triangle; the blend follows blend_value() and
// blend_gradient() of blend.h with one weight per node for all fields.
#ifndef TAVIK_PLANAR_FIELDS_H
#define TAVIK_PLANAR_FIELDS_H

#include <algorithm>
#include <cmath>

#include "planar/fit.h"
#include "planar/grid.h"
#include "shared/fields.h"

namespace tavik::planar {

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x 5) on kFitOk. work holds 16 x FieldRows::padded(F) reals; a
// trace, when given, records the operations on the right-hand sides;
// crowded, when given, refines node k's cell as for fit_node().
Int fit_node_fields(Int k, const Real* x, const Real* y, const Real* values, Index n_fields,
                    Int limit, Int n_fit, Int n_weight, Int n_cell, const Int* cell_head,
                    Int* node_next, const GridFrame& grid, Real* radius_sq, Real* coef,
                    Real* work, shared::FieldTrace* trace = nullptr,
                    const CrowdedCell* crowded = nullptr);

// swq[f] += w Q_f(dx, dy) for the F fields of one node (values fm, the
// coefficients cm, F x 5), Q_f in the expression of blend_value(). Built
// for the platform's widest vector unit where the machine offers one (the
// same bits: element by element, no contraction).
void add_nodal_values(Index nf, const Real* fm, const Real* cm, Real dx, Real dy, Real w,
                      Real* swq);

// The prepared fit of many fields seen by shared::evaluate_field_points().
struct PlanarFields {
  Index n;
  const Real* x;
  const Real* y;
  const Real* rsq;
  Index n_cell_;
  GridFrame grid;
  Real rmax;
  const Int* rank;     // internal position of each index position
  const Real* values;  // F x n, internal order
  const Real* coef;    // internal order, F x 5 x n
  Index nf;
  Index n_eval;
  Real* out;
  Real* sums;  // 6 F

  Index dim() const { return 2; }
  Real coord(Index k, Index j) const { return j == 0 ? x[k] : y[k]; }
  Real radius_sq(Index k) const { return rsq[k]; }
  Real dist_sq(Index k, const Real* pt) const {
    const Real dx = pt[0] - x[k];
    const Real dy = pt[1] - y[k];
    return dx * dx + dy * dy;
  }
  Real grid_min(Index j) const { return j == 0 ? grid.x_min : grid.y_min; }
  Real cell_size(Index j) const { return j == 0 ? grid.cell_dx : grid.cell_dy; }
  Index n_cell() const { return n_cell_; }
  Real radius_max() const { return rmax; }

  bool walked(Index k, const Real* pt) const {
    const CellRange ci = cells_within(pt[0] - grid.x_min, rmax, grid.cell_dx, n_cell_);
    const CellRange cj = cells_within(pt[1] - grid.y_min, rmax, grid.cell_dy, n_cell_);
    const Index i = cell_of((x[k] - grid.x_min) / grid.cell_dx, n_cell_);
    const Index j = cell_of((y[k] - grid.y_min) / grid.cell_dy, n_cell_);
    return ci.lo <= i && i <= ci.hi && cj.lo <= j && j <= cj.hi;
  }

  // Point i's results lie together (the caller transposes them).
  Real& result(Index i, Index c, Index width, Index f) const {
    return out[(c + width * f) + width * nf * i];
  }

  // blend_value() / blend_gradient() of every field over the candidates.
  bool blend_fields(const Int* nodes, Index count, const Real* pt, bool gradient,
                    Index i) const {
    const Real u = pt[0], v = pt[1];
    Real* swq = sums;
    for (Index f = 0; f < (gradient ? 3 : 1) * nf; ++f) sums[f] = 0.0;
    Real sw = 0.0, swx = 0.0, swy = 0.0;
    Index hit = -1;
    if (!gradient) {
      for (Index c = 0; c < count; ++c) {
        const Index m = nodes[c];
        const Real dx = u - x[m];
        const Real dy = v - y[m];
        const Real ds = dx * dx + dy * dy;
        const Real rs = rsq[m];
        if (!(ds < rs)) continue;
        if (ds == 0.0) {
          hit = rank[m];
          break;
        }
        Real w = (rs + ds - 2.0 * std::sqrt(rs * ds)) / (rs * ds);
        if (w < 0.0) w = 0.0;
        const Real* fm = values + rank[m] * nf;
        const Real* cm = coef + rank[m] * kCoefPerNode * nf;
        add_nodal_values(nf, fm, cm, dx, dy, w, swq);
        sw += w;
      }
      for (Index f = 0; f < nf; ++f) {
        result(i, 0, 1, f) = hit >= 0 ? values[hit * nf + f] : (sw == 0.0 ? 0.0 : swq[f] / sw);
      }
      return hit >= 0 || sw != 0.0;
    }
    Real* swqx = sums + nf;
    Real* swqy = sums + 2 * nf;
    for (Index c = 0; c < count; ++c) {
      const Index m = nodes[c];
      const Real dx = u - x[m];
      const Real dy = v - y[m];
      const Real ds = dx * dx + dy * dy;
      const Real rs = rsq[m];
      if (ds == 0.0) {
        hit = rank[m];
        break;
      }
      if (!(ds < rs)) continue;
      const Real root = std::sqrt(rs * ds);
      Real w = (rs + ds - 2.0 * root) / (rs * ds);
      const Real t = 2.0 * (root - rs) / (rs * ds * ds);
      Real wx = t * dx;
      Real wy = t * dy;
      if (w < 0.0) {
        w = 0.0;
        wx = 0.0;
        wy = 0.0;
      }
      const Real* fm = values + rank[m] * nf;
      const Real* cm = coef + rank[m] * kCoefPerNode * nf;
      for (Index f = 0; f < nf; ++f) {
        const Real c1 = cm[f], c2 = cm[nf + f], c3 = cm[2 * nf + f];
        const Real cx = cm[3 * nf + f], cy = cm[4 * nf + f];
        const Real gx = 2.0 * c1 * dx + c2 * dy;
        const Real gy = c2 * dx + 2.0 * c3 * dy;
        const Real q = cx * dx + 0.5 * (dx * gx + dy * gy) + cy * dy + fm[f];
        swq[f] += w * q;
        swqx[f] += wx * q + w * (gx + cx);
        swqy[f] += wy * q + w * (gy + cy);
      }
      sw += w;
      swx += wx;
      swy += wy;
    }
    const Real sw2 = sw * sw;
    for (Index f = 0; f < nf; ++f) {
      Real val = 0.0, gx = 0.0, gy = 0.0;
      if (hit >= 0) {
        const Real* cm = coef + hit * kCoefPerNode * nf;
        val = values[hit * nf + f];
        gx = cm[3 * nf + f];
        gy = cm[4 * nf + f];
      } else if (sw != 0.0) {
        val = swq[f] / sw;
        gx = (sw * swqx[f] - swq[f] * swx) / sw2;
        gy = (sw * swqy[f] - swq[f] * swy) / sw2;
      }
      result(i, 0, 3, f) = val;
      result(i, 1, 3, f) = gx;
      result(i, 2, 3, f) = gy;
    }
    return hit >= 0 || sw != 0.0;
  }
};

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_FIELDS_H
