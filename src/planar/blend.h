// The contribution of one node to the planar Shepard sums at a point, and
// the result formed from the sums: shared by the evaluation routines, which
// meet the nodes by walking the cell grid, and by the prepared evaluation
// of the R layer, which meets the same nodes in the same order through its
// index.
#ifndef TAVIK_PLANAR_BLEND_H
#define TAVIK_PLANAR_BLEND_H

#include <cmath>

#include "planar/evaluation.h"

namespace tavik::planar {

// Weight sums of the nodes met so far; at_node once the point is a node,
// whose value then ends the sums.
struct ValueSums {
  Real sw = 0.0;
  Real swq = 0.0;
  bool at_node = false;
  Real node_value = 0.0;

  bool covered() const { return at_node || sw != 0.0; }
};

// Adds node m (1-based) at (u, v); true at an exact hit, which ends the sums.
inline bool blend_value(const Interpolant& p, Index m, Real u, Real v, ValueSums& s) {
  const ColMajor1<const Real> c(p.coef, 5);
  const Real dx = u - p.x[m - 1];
  const Real dy = v - p.y[m - 1];
  const Real ds = dx * dx + dy * dy;
  const Real rs = p.radius_sq[m - 1];
  if (!(ds < rs)) return false;
  if (ds == 0.0) {
    s.at_node = true;
    s.node_value = p.f[m - 1];
    return true;
  }
  Real w = (rs + ds - 2.0 * std::sqrt(rs * ds)) / (rs * ds);
  // Just inside the radius the difference can cancel to a tiny negative
  // number; the weight it stands for is 0.
  if (w < 0.0) w = 0.0;
  const Real q = p.f[m - 1] + c(1, m) * (dx * dx) + c(2, m) * dx * dy + c(3, m) * (dy * dy) +
                 c(4, m) * dx + c(5, m) * dy;
  s.sw += w;
  s.swq += w * q;
  return false;
}

// Adds the nodes at the 0-based positions[0..count) in that order, as
// blend_value() adds them one by one (the same bits), until an exact hit;
// several at a time on the processor's vector unit where it has one.
void blend_values(const Interpolant& p, const Int* positions, Index count, Real u, Real v,
                  ValueSums& s);

inline Real value_result(const ValueSums& s) {
  if (s.at_node) return s.node_value;
  return (s.sw == 0.0) ? 0.0 : s.swq / s.sw;
}

// The same with the gradient sums; at the node, its value and gradient.
struct GradientSums {
  Real sw = 0.0, swx = 0.0, swy = 0.0, swq = 0.0, swqx = 0.0, swqy = 0.0;
  bool at_node = false;
  ValueGradient node_result;

  bool covered() const { return at_node || sw != 0.0; }
};

// Adds node m (1-based) at (u, v) to the value and gradient sums; true at
// an exact hit.
inline bool blend_gradient(const Interpolant& p, Index m, Real u, Real v, GradientSums& s) {
  const ColMajor1<const Real> c(p.coef, 5);
  const Real dx = u - p.x[m - 1];
  const Real dy = v - p.y[m - 1];
  const Real ds = dx * dx + dy * dy;
  const Real rs = p.radius_sq[m - 1];
  if (ds == 0.0) {
    s.at_node = true;
    s.node_result = {p.f[m - 1], c(4, m), c(5, m)};
    return true;
  }
  if (!(ds < rs)) return false;
  const Real root = std::sqrt(rs * ds);
  Real w = (rs + ds - 2.0 * root) / (rs * ds);
  const Real t = 2.0 * (root - rs) / (rs * ds * ds);
  Real wx = t * dx;
  Real wy = t * dy;
  // A weight that cancels to below 0 just inside the radius is 0, and so
  // is its derivative.
  if (w < 0.0) {
    w = 0.0;
    wx = 0.0;
    wy = 0.0;
  }
  const Real cx = c(4, m), cy = c(5, m);
  const Real gx = 2.0 * c(1, m) * dx + c(2, m) * dy;
  const Real gy = c(2, m) * dx + 2.0 * c(3, m) * dy;
  const Real q = cx * dx + 0.5 * (dx * gx + dy * gy) + cy * dy + p.f[m - 1];
  s.sw += w;
  s.swx += wx;
  s.swy += wy;
  s.swq += w * q;
  s.swqx += wx * q + w * (gx + cx);
  s.swqy += wy * q + w * (gy + cy);
  return false;
}

// The routine's result from the sums: kEvalOk, or kEvalUncovered with zeros.
inline Int gradient_result(const GradientSums& s, ValueGradient& out) {
  if (s.at_node) {
    out = s.node_result;
    return kEvalOk;
  }
  if (s.sw == 0.0) {
    out = ValueGradient{};
    return kEvalUncovered;
  }
  const Real sw2 = s.sw * s.sw;
  out.value = s.swq / s.sw;
  out.grad_x = (s.sw * s.swqx - s.swq * s.swx) / sw2;
  out.grad_y = (s.sw * s.swqy - s.swq * s.swy) / sw2;
  return kEvalOk;
}

// Node m's (1-based) nodal function at (u, v): the value as blend_value()
// forms it, and with `gradient` its gradient after it in out.
inline void nodal_function(const Interpolant& p, Index m, Real u, Real v, bool gradient,
                           Real* out) {
  const ColMajor1<const Real> c(p.coef, 5);
  const Real dx = u - p.x[m - 1];
  const Real dy = v - p.y[m - 1];
  out[0] = p.f[m - 1] + c(1, m) * (dx * dx) + c(2, m) * dx * dy + c(3, m) * (dy * dy) +
           c(4, m) * dx + c(5, m) * dy;
  if (!gradient) return;
  out[1] = 2.0 * c(1, m) * dx + c(2, m) * dy + c(4, m);
  out[2] = c(2, m) * dx + 2.0 * c(3, m) * dy + c(5, m);
}

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_BLEND_H
