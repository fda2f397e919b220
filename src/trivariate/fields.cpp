// Trivariate fit and evaluation of many value fields on one set of nodes
// (see shared/fields.h). The node fit follows fit_node() of fit.cpp step
// for step, with F right-hand sides rotated beside the triangle; the blend
// follows blend_value() and blend_gradient() of blend.h with one weight per
// node for all fields.
#include <algorithm>
#include <cmath>

#include "planar/rotation.h"
#include "shared/fields_calls.h"
#include "shared/fields_routines.h"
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
// (F x 9) on fit_ok. work holds 22 F reals.
Int fit_node_fields(Index k, const Real* x, const Real* y, const Real* z, const Real* values,
                    Index n_fields, Index limit, Int n_fit, Int n_weight, Int n_cell,
                    const Int* cell_head, Int* node_next, const Real* corner,
                    const Real* extent, Real* radius_sq, Real* coef, Real* work) {
  auto toggle_mark = [node_next](Index m) { node_next[m - 1] = -node_next[m - 1]; };
  Int candidates[max_candidates] = {};
  const shared::FieldRows rhs(n_fields, work);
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
    if (s == 0.0) return fit_coincident;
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
      rhs.set_difference(target - 1, fk, values + (m - 1) * n_fields, w);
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
        if (near.node == 0) return fit_coincident;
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
    if (!well_conditioned(eqs.smallest_diagonal(), fit_radius)) return fit_degenerate;
  }

  Real* u = work + row_length * n_fields;
  Real* sum = u + n_unknowns * n_fields;
  rhs.solve([&](Index i, Index j) { return eqs.entry(i, j); }, n_unknowns, 6, mean_dist_sq,
            mean_dist, u, sum, coef);
  toggle_mark(k);
  for (Index e = 1; e <= candidate_count; ++e) toggle_mark(candidates[e - 1]);
  return fit_ok;
}

namespace {

constexpr shared::Layout kLayout{3, 9, false};

// The prepared fit of many fields seen by shared::evaluate_field_points().
struct TrivariateFields {
  Index n;
  const Real* xs[3];
  const Real* rsq;
  Index nc;
  const Real* gmin;
  const Real* size;
  Real rmax;
  const Real* values;  // F x n
  const Real* coef;    // F x 9 x n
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

  Real& result(Index i, Index c, Index width, Index f) const {
    return out[i + n_eval * (c + width * f)];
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
          hit = l;
          break;
        }
        const Real rho_s = rho * d_sq;
        const Real raw = raw_weight(rho, d_sq, rho_s, std::sqrt(rho_s));
        const Real w = (raw < 0.0) ? 0.0 : raw;
        const Real* fl = values + l * nf;
        const Real* cl = coef + l * 9 * nf;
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
        hit = l;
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
      const Real* fl = values + l * nf;
      const Real* cl = coef + l * 9 * nf;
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

}  // namespace

}  // namespace tavik::trivariate

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

SEXP tavik_trivariate_fit_fields(SEXP prepared, SEXP values, SEXP n_fit_arg, SEXP n_weight_arg,
                                 SEXP first_arg, SEXP last_arg) {
  using namespace tavik::trivariate;
  const Index n = shared::field_length(prepared, "order");
  const Real* nodes = shared::real_field(prepared, "nodes", 3 * n);
  const Int* head =
      shared::int_field(prepared, "cell_head", shared::field_length(prepared, "cell_head"));
  const Real* gmin = shared::real_field(prepared, "grid_min", 3);
  const Real* size = shared::real_field(prepared, "cell_size", 3);
  const Int n_cell = shared::int_scalar(shared::list_field(prepared, "n_cell"), "n_cell");
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  const Index limit = std::min<Index>(n - 1, max_candidates);
  const bool usable = n_weight >= 1 && n_fit >= 9 && std::max(n_fit, n_weight) <= limit &&
                      cell_count_ok(n_cell);
  const Index n_fields = shared::field_count(values, n);
  Real* work = reinterpret_cast<Real*>(R_alloc(22 * n_fields, sizeof(Real)));
  return shared::fit_fields_call(
      prepared, values, first_arg, last_arg, kLayout, usable,
      [&](Int k, Int* links, const Real* vals, Index nf, Real* rsq, Real* coef) {
        return fit_node_fields(k, nodes, nodes + n, nodes + 2 * n, vals, nf, limit, n_fit,
                               n_weight, n_cell, head, links, gmin, size, rsq, coef, work);
      });
}

SEXP tavik_trivariate_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                      SEXP gradient) {
  return shared::evaluate_fields_call(
      prepared, values, coef, points, gradient, tavik::trivariate::kLayout,
      [](const Real* nodes, const Real* rsq, Index n_cell, const Real* gmin, const Real* size,
         Real radius_max, Index n, const Real* vals, const Real* cf, Index nf, Index n_eval,
         Real* out, Real* scratch) {
        return tavik::trivariate::TrivariateFields{
            n,    {nodes, nodes + n, nodes + 2 * n}, rsq, n_cell, gmin, size, radius_max, vals,
            cf,   nf, n_eval, out, scratch};
      });
}
