// Planar fit and evaluation of many value fields on one set of nodes (see
// shared/fields.h). The node fit follows fit_node() of fit.cpp step for
// step: the same neighbours, radii, rows and rotations, with F right-hand
// sides rotated beside the triangle; the blend follows blend_value() and
// blend_gradient() of blend.h with one weight per node for all fields.
#include <algorithm>

#include "planar/blend.h"
#include "planar/fit.h"
#include "planar/grid.h"
#include "planar/neighbours.h"
#include "planar/rotation.h"
#include "planar/rows.h"
#include "shared/fields_calls.h"
#include "shared/fields_routines.h"

namespace tavik::planar {

namespace {

constexpr int kUnknowns = 5;

// The weight least_squares_row() gives a neighbour; false for its all-zero row.
inline bool row_weight(Real cx, Real cy, Real ox, Real oy, Real fit_radius, Real& w) {
  const Real dx = ox - cx;
  const Real dy = oy - cy;
  const Real d = std::sqrt(dx * dx + dy * dy);
  if (d <= 0.0 || d >= fit_radius) return false;
  w = ((fit_radius - d) / fit_radius) / d;
  return true;
}

// The factor of fit.cpp with a right-hand side per field in each row.
class FieldFactor {
 public:
  explicit FieldFactor(const shared::FieldRows& rhs) : rhs_(rhs) {}

  void fold_equation(Int r, const Real* row) {
    const int target = (r <= kUnknowns) ? static_cast<int>(r) : kUnknowns + 1;
    for (int e = 0; e < kRowLength; ++e) w_[target - 1][e] = row[e];
    annihilate(target, 1, target <= kUnknowns ? target - 1 : kUnknowns);
  }
  static int slot_of(Int r) { return (r <= kUnknowns) ? static_cast<int>(r) - 1 : kUnknowns; }

  void fold_damping(int c) {
    for (int e = 0; e < kRowLength; ++e) w_[kUnknowns][e] = 0.0;
    w_[kUnknowns][c - 1] = 1.0;
    rhs_.set_zero(kUnknowns);
    annihilate(kUnknowns + 1, c, kUnknowns);
  }

  bool well_conditioned(Real fit_radius) const {
    Real dmin = std::fabs(w_[0][0]);
    for (int i = 0; i < kUnknowns; ++i) {
      const Real d = std::fabs(w_[i][i]);
      if (std::isnan(d)) return false;
      if (d < dmin) dmin = d;
    }
    return dmin * fit_radius >= kCondTol;
  }

  Real entry(Index i, Index j) const { return w_[i - 1][j - 1]; }

 private:
  void annihilate(int target, int first, int last) {
    Real* incoming = w_[target - 1];
    for (int j = first; j <= last; ++j) {
      Real* pivot = w_[j - 1];
      const Rotation rot = givens(pivot[j - 1], incoming[j - 1]);
      rotate(kRowLength - j, rot, pivot + j, incoming + j);
      if (!(rot.cos_rot == 1.0 && rot.sin_rot == 0.0)) {
        rhs_.rotate(j - 1, target - 1, rot.cos_rot, rot.sin_rot);
      }
    }
  }

  Real w_[kUnknowns + 1][kRowLength] = {};
  shared::FieldRows rhs_;
};

inline Real dist_sq(const Real* x, const Real* y, Index a, Index b) {
  const Real dx = x[b] - x[a];
  const Real dy = y[b] - y[a];
  return dx * dx + dy * dy;
}

inline void toggle_mark(Int* node_next, Int node) { node_next[node - 1] = -node_next[node - 1]; }

}  // namespace

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x 5) on kFitOk. work holds 16 F reals.
Int fit_node_fields(Int k, const Real* x, const Real* y, const Real* values, Index n_fields,
                    Int limit, Int n_fit, Int n_weight, Int n_cell, const Int* cell_head,
                    Int* node_next, const GridFrame& grid, Real* radius_sq, Real* coef,
                    Real* work) {
  const Real xk = x[k - 1], yk = y[k - 1];
  const Real* fk = values + (k - 1) * n_fields;
  const Int n_most = (n_fit > n_weight) ? n_fit : n_weight;
  Int candidates[kCandidateCap] = {};
  const Index wanted = std::min<Index>(n_most + 8, limit);
  NeighbourStream stream(xk, yk, x, y, n_cell, cell_head, node_next, grid, wanted);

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

  for (Int p = 1; p <= limit; ++p) {
    const Nearest nb = stream.next();
    const Real d2 = nb.dist_sq;
    if (d2 == 0.0) return kFitDuplicate;
    candidates[p - 1] = nb.node;
    last_dist_sq = d2;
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
  *radius_sq = rho;
  const Real mean_dist = std::sqrt(mean_dist_sq);

  const shared::FieldRows rhs(n_fields, work);
  FieldFactor factor(rhs);
  Int folded = 0;
  for (;;) {
    for (Int r = folded + 1; r <= equation_count; ++r) {
      const Int m = candidates[r - 1];
      Real row[kRowLength];
      least_squares_row(xk, yk, 0.0, x[m - 1], y[m - 1], 0.0, mean_dist, mean_dist_sq,
                        fit_radius, row);
      Real w = 0.0;
      const int slot = FieldFactor::slot_of(r);
      if (row_weight(xk, yk, x[m - 1], y[m - 1], fit_radius, w)) {
        rhs.set_difference(slot, fk, values + (m - 1) * n_fields, w);
      } else {
        rhs.set_zero(slot);
      }
      factor.fold_equation(r, row);
    }
    folded = equation_count;

    const bool passed = factor.well_conditioned(fit_radius);
    if (equation_count == limit) {
      for (int col = 1; col <= 3; ++col) factor.fold_damping(col);
      if (!factor.well_conditioned(fit_radius)) return kFitIllConditioned;
      break;
    }
    if (passed) break;

    for (;;) {
      const Real old = last_dist_sq;
      ++equation_count;
      if (equation_count == limit) {
        fit_radius = std::sqrt(kRadiusGrowth * old);
        break;
      }
      if (equation_count == candidate_count) {
        const Nearest nb = stream.next();
        if (nb.node == 0) return kFitDuplicate;
        ++candidate_count;
        candidates[candidate_count - 1] = nb.node;
        last_dist_sq = nb.dist_sq;
      } else {
        last_dist_sq = dist_sq(x, y, k - 1, candidates[equation_count] - 1);
      }
      if ((last_dist_sq - old) / last_dist_sq < kTieTol) continue;
      fit_radius = std::sqrt(last_dist_sq);
      break;
    }
  }

  Real* u = work + (kUnknowns + 1) * n_fields;
  Real* sum = u + kUnknowns * n_fields;
  rhs.solve([&](Index i, Index j) { return factor.entry(i, j); }, kUnknowns, 3, mean_dist_sq,
            mean_dist, u, sum, coef);

  toggle_mark(node_next, k);
  for (Int p = 1; p <= candidate_count; ++p) toggle_mark(node_next, candidates[p - 1]);
  return kFitOk;
}

namespace {

constexpr shared::Layout kLayout{2, kCoefPerNode, false};

// The prepared fit of many fields seen by shared::evaluate_field_points().
struct PlanarFields {
  Index n;
  const Real* x;
  const Real* y;
  const Real* rsq;
  Index n_cell_;
  GridFrame grid;
  Real rmax;
  const Real* values;  // F x n
  const Real* coef;    // F x 5 x n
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

  Real& result(Index i, Index c, Index width, Index f) const {
    return out[i + n_eval * (c + width * f)];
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
          hit = m;
          break;
        }
        Real w = (rs + ds - 2.0 * std::sqrt(rs * ds)) / (rs * ds);
        if (w < 0.0) w = 0.0;
        const Real* fm = values + m * nf;
        const Real* cm = coef + m * kCoefPerNode * nf;
        const Real dxx = dx * dx, dyy = dy * dy;
        for (Index f = 0; f < nf; ++f) {
          const Real q = fm[f] + cm[f] * dxx + cm[nf + f] * dx * dy + cm[2 * nf + f] * dyy +
                         cm[3 * nf + f] * dx + cm[4 * nf + f] * dy;
          swq[f] += w * q;
        }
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
        hit = m;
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
      const Real* fm = values + m * nf;
      const Real* cm = coef + m * kCoefPerNode * nf;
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

}  // namespace

}  // namespace tavik::planar

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

SEXP tavik_planar_fit_fields(SEXP prepared, SEXP values, SEXP n_fit_arg, SEXP n_weight_arg,
                             SEXP first_arg, SEXP last_arg) {
  using namespace tavik::planar;
  const Index n = shared::field_length(prepared, "order");
  const Real* nodes = shared::real_field(prepared, "nodes", 2 * n);
  const Int* head = shared::int_field(prepared, "cell_head", shared::field_length(prepared, "cell_head"));
  const Real* gmin = shared::real_field(prepared, "grid_min", 2);
  const Real* size = shared::real_field(prepared, "cell_size", 2);
  const Int n_cell = shared::int_scalar(shared::list_field(prepared, "n_cell"), "n_cell");
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  const Index limit = n - 1 < kCandidateCap ? n - 1 : kCandidateCap;
  const bool usable = n_fit >= 5 && n_weight >= 1 && std::max(n_fit, n_weight) <= limit;
  const GridFrame frame{gmin[0], gmin[1], size[0], size[1]};
  const Index n_fields = shared::field_count(values, n);
  Real* work = reinterpret_cast<Real*>(R_alloc(16 * n_fields, sizeof(Real)));
  return shared::fit_fields_call(
      prepared, values, first_arg, last_arg, kLayout, usable,
      [&](Int k, Int* links, const Real* vals, Index nf, Real* rsq, Real* coef) {
        return fit_node_fields(k, nodes, nodes + n, vals, nf, static_cast<Int>(limit), n_fit,
                               n_weight, n_cell, head, links, frame, rsq, coef, work);
      });
}

SEXP tavik_planar_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                  SEXP gradient) {
  return shared::evaluate_fields_call(
      prepared, values, coef, points, gradient, tavik::planar::kLayout,
      [](const Real* nodes, const Real* rsq, Index n_cell, const Real* gmin, const Real* size,
         Real radius_max, Index n, const Real* vals, const Real* cf, Index nf, Index n_eval,
         Real* out, Real* scratch) {
        return tavik::planar::PlanarFields{n,      nodes,  nodes + n,
                                           rsq,    n_cell, {gmin[0], gmin[1], size[0], size[1]},
                                           radius_max, vals, cf, nf, n_eval, out, scratch};
      });
}
