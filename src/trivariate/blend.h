// The contribution of one node to the trivariate Shepard sums at a point,
// and the result formed from the sums: shared by the evaluation routines,
// which meet the nodes by walking the cell grid, and by the prepared
// evaluation of the R layer, which meets the same nodes in the same order
// through its index.
#ifndef TAVIK_TRIVARIATE_BLEND_H
#define TAVIK_TRIVARIATE_BLEND_H

#include <cmath>

#include "trivariate/evaluation.h"

namespace tavik::trivariate {

// w = ((rho + s) - r - r) / (rho s), r = sqrt(rho s): the weight (1/d - 1/R)^2
// with d^2 = s, R^2 = rho. Just inside the radius the cancellation can leave
// a tiny negative value; the caller takes that as 0.
inline Real raw_weight(Real rho, Real s, Real rho_s, Real r) {
  return ((rho + s) - r - r) / rho_s;
}

// Weight sums of the nodes met so far; at_node once the point is a node,
// whose value then ends the sums.
struct ValueSums {
  Real sw = 0.0;
  Real swq = 0.0;
  bool at_node = false;
  Real node_value = 0.0;

  bool covered() const { return at_node || sw != 0.0; }
};

// Adds node l (1-based) at p; true at an exact hit, which ends the sums.
inline bool blend_value(const Interpolant& s, Index l, Real px, Real py, Real pz,
                        ValueSums& sums) {
  const Real dx = px - s.x[l - 1];
  const Real dy = py - s.y[l - 1];
  const Real dz = pz - s.z[l - 1];
  const Real d_sq = squared_distance(dx, dy, dz);
  const Real rho = s.radius_sq[l - 1];
  if (!(d_sq < rho)) return false;
  if (d_sq == 0.0) {
    sums.at_node = true;
    sums.node_value = s.f[l - 1];
    return true;
  }
  const Real rho_s = rho * d_sq;
  const Real raw = raw_weight(rho, d_sq, rho_s, std::sqrt(rho_s));
  const Real w = (raw < 0.0) ? 0.0 : raw;
  const Real* c = s.coef + (l - 1) * 9;
  const Real q = c[0] * (dx * dx) + c[1] * dx * dy + c[2] * (dy * dy) + c[3] * dx * dz +
                 c[4] * dy * dz + c[5] * (dz * dz) + c[6] * dx + c[7] * dy + c[8] * dz +
                 s.f[l - 1];
  sums.sw = sums.sw + w;
  sums.swq = sums.swq + w * q;
  return false;
}

// Adds the nodes at the 0-based positions[0..count) in that order, as
// blend_value() adds them one by one (the same bits), until an exact hit;
// several at a time on the processor's vector unit where it has one.
void blend_values(const Interpolant& s, const Int* positions, Index count, const Real* p,
                  ValueSums& sums);

inline Real value_result(const ValueSums& sums) {
  if (sums.at_node) return sums.node_value;
  return (sums.sw == 0.0) ? 0.0 : sums.swq / sums.sw;
}

// The same with the gradient sums; at the node, its value and gradient.
struct GradientSums {
  Real sw = 0.0, swq = 0.0, swx = 0.0, swy = 0.0, swz = 0.0;
  Real swqx = 0.0, swqy = 0.0, swqz = 0.0;
  bool at_node = false;
  ValueGradient node_result{0.0, 0.0, 0.0, 0.0};

  bool covered() const { return at_node || sw != 0.0; }
};

// Adds node l (1-based) at p to the value and gradient sums; true at an
// exact hit.
inline bool blend_gradient(const Interpolant& s, Index l, Real px, Real py, Real pz,
                           GradientSums& sums) {
  const Real dx = px - s.x[l - 1];
  const Real dy = py - s.y[l - 1];
  const Real dz = pz - s.z[l - 1];
  const Real d_sq = squared_distance(dx, dy, dz);
  const Real rho = s.radius_sq[l - 1];
  if (!(d_sq < rho)) return false;
  const Real* c = s.coef + (l - 1) * 9;
  if (d_sq == 0.0) {
    sums.at_node = true;
    sums.node_result = {s.f[l - 1], c[6], c[7], c[8]};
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
  sums.sw = sums.sw + w;
  sums.swq = sums.swq + w * q;
  sums.swx = sums.swx + wx;
  sums.swy = sums.swy + wy;
  sums.swz = sums.swz + wz;
  sums.swqx = sums.swqx + (wx * q + w * (gx + c[6]));
  sums.swqy = sums.swqy + (wy * q + w * (gy + c[7]));
  sums.swqz = sums.swqz + (wz * q + w * (gz + c[8]));
  return false;
}

// The routine's result from the sums: kEvalOk, or kEvalUncovered with zeros.
inline Int gradient_result(const GradientSums& sums, ValueGradient& out) {
  if (sums.at_node) {
    out = sums.node_result;
    return kEvalOk;
  }
  if (sums.sw == 0.0) {
    out = {0.0, 0.0, 0.0, 0.0};
    return kEvalUncovered;
  }
  const Real sw2 = sums.sw * sums.sw;
  out.value = sums.swq / sums.sw;
  out.grad_x = (sums.sw * sums.swqx - sums.swq * sums.swx) / sw2;
  out.grad_y = (sums.sw * sums.swqy - sums.swq * sums.swy) / sw2;
  out.grad_z = (sums.sw * sums.swqz - sums.swq * sums.swz) / sw2;
  return kEvalOk;
}

// Node l's (1-based) nodal function at p: the value as blend_value() forms
// it, and with `gradient` its gradient after it in out.
inline void nodal_function(const Interpolant& s, Index l, const Real* p, bool gradient,
                           Real* out) {
  const Real dx = p[0] - s.x[l - 1];
  const Real dy = p[1] - s.y[l - 1];
  const Real dz = p[2] - s.z[l - 1];
  const Real* c = s.coef + (l - 1) * 9;
  out[0] = c[0] * (dx * dx) + c[1] * dx * dy + c[2] * (dy * dy) + c[3] * dx * dz +
           c[4] * dy * dz + c[5] * (dz * dz) + c[6] * dx + c[7] * dy + c[8] * dz + s.f[l - 1];
  if (!gradient) return;
  out[1] = 2.0 * c[0] * dx + c[1] * dy + c[3] * dz + c[6];
  out[2] = c[1] * dx + 2.0 * c[2] * dy + c[4] * dz + c[7];
  out[3] = c[3] * dx + c[4] * dy + 2.0 * c[5] * dz + c[8];
}

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_BLEND_H
