// Value and gradient of the trivariate interpolant at one point (formulas in
// evaluation.h). Cells are visited with k (z) outermost and i (x) innermost;
// each cell's list is followed from cell_head through node_next.
#include "trivariate/evaluation.h"

#include <algorithm>
#include <cmath>

#include "boundary/export.h"
#include "planar/reach.h"
#include "trivariate/registration.h"

namespace tavik::trivariate {

namespace {

bool usable(const Interpolant& s) {
  return s.n_nodes >= 10 && entries_fit(coef_per_node, s.n_nodes) && cell_count_ok(s.n_cell) &&
         extent_ok(s.cell_size[0]) && extent_ok(s.cell_size[1]) && extent_ok(s.cell_size[2]) &&
         s.radius_max >= 0.0;
}

// Calls visit(l) for every node l of the cells within radius_max of p and
// stops early when visit returns true. Returns false when the box of cells
// is empty. A link is followed by its absolute value, so a grid that still
// carries marks is walked correctly; a head or link outside 1..n_nodes ends
// the list, and no list is walked for more than n_nodes steps. With kBall
// the rows of the box are narrowed to the cells that reach within
// radius_max of p (planes and rows that cannot reach are skipped); a node
// farther than radius_max adds nothing, so the nodes that do are met in the
// same order.
template <class Visit>
bool for_nodes_in_reach(const Interpolant& s, Real px, Real py, Real pz, EvalPath path,
                        Visit&& visit) {
  const Index n = s.n_cell;
  const Real p[3] = {px, py, pz};
  Index lo[3], hi[3];
  Real delta[3];
  for (int a = 0; a < 3; ++a) {
    delta[a] = p[a] - s.grid_min[a];
    lo[a] = std::max<Index>(1, trunc_saturated((delta[a] - s.radius_max) / s.cell_size[a]) + 1);
    hi[a] = std::min<Index>(n, trunc_saturated((delta[a] + s.radius_max) / s.cell_size[a]) + 1);
    if (hi[a] < lo[a]) return false;
  }
  // Narrowing pays only where the cube spans several cells.
  const bool ball = path == EvalPath::kBall && std::isfinite(s.radius_max) &&
                    hi[0] - lo[0] >= 5 && hi[1] - lo[1] >= 5 && hi[2] - lo[2] >= 5 &&
                    std::isfinite(delta[0]) && std::isfinite(delta[1]) && std::isfinite(delta[2]);
  Real reach_sq = 0.0;
  planar::AxisReach ax, ay, az;
  if (ball) {
    const Real reach = planar::widened_reach(s.radius_max);
    reach_sq = reach * reach;
    ax = planar::AxisReach(delta[0], s.cell_size[0], n, reach);
    ay = planar::AxisReach(delta[1], s.cell_size[1], n, reach);
    az = planar::AxisReach(delta[2], s.cell_size[2], n, reach);
  }
  const Index n_nodes = s.n_nodes;
  for (Index k = lo[2]; k <= hi[2]; ++k) {
    Real gz_sq = 0.0;
    if (ball) {
      const Real gz = az.gap(k);
      gz_sq = gz * gz;
      if (gz_sq > reach_sq) continue;
    }
    for (Index j = lo[1]; j <= hi[1]; ++j) {
      Index i_lo = lo[0], i_hi = hi[0];
      if (ball) {
        const Real gy = ay.gap(j);
        const Real rest = reach_sq - (gz_sq + gy * gy);
        if (rest < 0.0) continue;
        const planar::CellRange row = ax.cells(std::sqrt(rest));
        i_lo = std::max(i_lo, row.lo);
        i_hi = std::min(i_hi, row.hi);
      }
      for (Index i = i_lo; i <= i_hi; ++i) {
        Index l = s.cell_head[cell_offset(i, j, k, n)];
        for (Index steps = 0; l >= 1 && l <= n_nodes && steps < n_nodes; ++steps) {
          if (visit(l)) return true;
          const Index t = s.node_next[l - 1];
          const Index link = (t < 0) ? -t : t;
          if (link == l) break;
          l = link;
        }
      }
    }
  }
  return true;
}

// w = ((rho + s) - r - r) / (rho s), r = sqrt(rho s): the weight (1/d - 1/R)^2
// with d^2 = s, R^2 = rho. Just inside the radius the cancellation can leave
// a tiny negative value; the caller takes that as 0.
Real raw_weight(Real rho, Real s, Real rho_s, Real r) { return ((rho + s) - r - r) / rho_s; }

}  // namespace

Real interpolate(const Interpolant& s, Real px, Real py, Real pz, EvalPath path) {
  if (!usable(s)) return 0.0;
  Real sw = 0.0;
  Real swq = 0.0;
  bool at_node = false;
  Real node_value = 0.0;
  const bool any = for_nodes_in_reach(s, px, py, pz, path, [&](Index l) {
    const Real dx = px - s.x[l - 1];
    const Real dy = py - s.y[l - 1];
    const Real dz = pz - s.z[l - 1];
    const Real d_sq = squared_distance(dx, dy, dz);
    const Real rho = s.radius_sq[l - 1];
    if (!(d_sq < rho)) return false;
    if (d_sq == 0.0) {
      at_node = true;
      node_value = s.f[l - 1];
      return true;
    }
    const Real rho_s = rho * d_sq;
    const Real raw = raw_weight(rho, d_sq, rho_s, std::sqrt(rho_s));
    const Real w = (raw < 0.0) ? 0.0 : raw;
    const Real* c = s.coef + (l - 1) * 9;
    const Real q = c[0] * (dx * dx) + c[1] * dx * dy + c[2] * (dy * dy) + c[3] * dx * dz +
                   c[4] * dy * dz + c[5] * (dz * dz) + c[6] * dx + c[7] * dy + c[8] * dz +
                   s.f[l - 1];
    sw = sw + w;
    swq = swq + w * q;
    return false;
  });
  if (!any) return 0.0;
  if (at_node) return node_value;
  return (sw == 0.0) ? 0.0 : swq / sw;
}

Int interpolate_gradient(const Interpolant& s, Real px, Real py, Real pz, ValueGradient& out,
                         EvalPath path) {
  if (!usable(s)) return eval_bad_input;
  Real sw = 0.0, swq = 0.0, swx = 0.0, swy = 0.0, swz = 0.0;
  Real swqx = 0.0, swqy = 0.0, swqz = 0.0;
  bool at_node = false;
  ValueGradient node_result{0.0, 0.0, 0.0, 0.0};
  const bool any = for_nodes_in_reach(s, px, py, pz, path, [&](Index l) {
    const Real dx = px - s.x[l - 1];
    const Real dy = py - s.y[l - 1];
    const Real dz = pz - s.z[l - 1];
    const Real d_sq = squared_distance(dx, dy, dz);
    const Real rho = s.radius_sq[l - 1];
    if (!(d_sq < rho)) return false;
    const Real* c = s.coef + (l - 1) * 9;
    if (d_sq == 0.0) {
      at_node = true;
      node_result = {s.f[l - 1], c[6], c[7], c[8]};
      return true;
    }
    // Gradient of the quadratic part, then Q_l(p) from it.
    const Real gx = 2.0 * c[0] * dx + c[1] * dy + c[3] * dz;
    const Real gy = c[1] * dx + 2.0 * c[2] * dy + c[4] * dz;
    const Real gz = c[3] * dx + c[4] * dy + 2.0 * c[5] * dz;
    const Real q =
        0.5 * (dx * gx + dy * gy + dz * gz) + c[6] * dx + c[7] * dy + c[8] * dz + s.f[l - 1];
    const Real rho_s = rho * d_sq;
    const Real r = std::sqrt(rho_s);
    const Real raw = raw_weight(rho, d_sq, rho_s, r);
    const bool negative = raw < 0.0;
    const Real w = negative ? 0.0 : raw;
    // Partial derivatives of the weight; a weight taken as 0 has none.
    const Real t = negative ? 0.0 : 2.0 * (r - rho) / (rho_s * d_sq);
    const Real wx = t * dx;
    const Real wy = t * dy;
    const Real wz = t * dz;
    sw = sw + w;
    swq = swq + w * q;
    swx = swx + wx;
    swy = swy + wy;
    swz = swz + wz;
    swqx = swqx + (wx * q + w * (gx + c[6]));
    swqy = swqy + (wy * q + w * (gy + c[7]));
    swqz = swqz + (wz * q + w * (gz + c[8]));
    return false;
  });
  if (at_node) {
    out = node_result;
    return eval_ok;
  }
  if (!any || sw == 0.0) {
    out = {0.0, 0.0, 0.0, 0.0};
    return eval_out_of_reach;
  }
  const Real sw2 = sw * sw;
  out.value = swq / sw;
  out.grad_x = (sw * swqx - swq * swx) / sw2;
  out.grad_y = (sw * swqy - swq * swy) / sw2;
  out.grad_z = (sw * swqz - swq * swz) / sw2;
  return eval_ok;
}

}  // namespace tavik::trivariate

namespace {

tavik::trivariate::Interpolant interpolant(const int* n_nodes, const double* x, const double* y,
                                           const double* z, const double* f, const int* n_cell,
                                           const int* cell_head, const int* node_next,
                                           const double* grid_min, const double* cell_size,
                                           const double* radius_max, const double* radius_sq,
                                           const double* coef) {
  return {*n_nodes, x,        y,           z,          f,         *n_cell, cell_head,
          node_next, grid_min, cell_size, *radius_max, radius_sq, coef};
}

}  // namespace

TAVIK_EXPORT double qs3val_(const double* x_eval, const double* y_eval, const double* z_eval,
                            const int* n_nodes, const double* x, const double* y,
                            const double* z, const double* f, const int* n_cell,
                            const int* cell_head, const int* node_next, const double* grid_min,
                            const double* cell_size, const double* radius_max,
                            const double* radius_sq, const double* coef) {
  return tavik::trivariate::interpolate(
      interpolant(n_nodes, x, y, z, f, n_cell, cell_head, node_next, grid_min, cell_size,
                  radius_max, radius_sq, coef),
      *x_eval, *y_eval, *z_eval);
}

TAVIK_EXPORT void qs3grd_(const double* x_eval, const double* y_eval, const double* z_eval,
                          const int* n_nodes, const double* x, const double* y, const double* z,
                          const double* f, const int* n_cell, const int* cell_head,
                          const int* node_next, const double* grid_min, const double* cell_size,
                          const double* radius_max, const double* radius_sq, const double* coef,
                          double* interp_value, double* grad_x, double* grad_y, double* grad_z,
                          int* status) {
  tavik::trivariate::ValueGradient result{0.0, 0.0, 0.0, 0.0};
  *status = tavik::trivariate::interpolate_gradient(
      interpolant(n_nodes, x, y, z, f, n_cell, cell_head, node_next, grid_min, cell_size,
                  radius_max, radius_sq, coef),
      *x_eval, *y_eval, *z_eval, result);
  if (*status == tavik::trivariate::eval_bad_input) return;
  *interp_value = result.value;
  *grad_x = result.grad_x;
  *grad_y = result.grad_y;
  *grad_z = result.grad_z;
}
