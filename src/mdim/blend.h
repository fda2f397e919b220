// The contribution of one node to the m-dimensional Shepard sums at a
// point p, and the result formed from the sums: shared by qsmval_, which
// meets the nodes by walking the cell grid, and by the prepared evaluation
// of the R layer, which meets the same nodes in the same order through its
// index. The gradient, which no exported routine offers, is formed beside
// the value without touching the value's sums:
//   grad F = (sum w sum (Q grad w + w grad Q) - sum wQ sum grad w) / (sum w)^2,
//   grad w = 2 (d R - R^2) / (d^2 R^2 d^2) (p - x_k)   (w = (1/d - 1/R)^2),
//   dQ/dp_j = b_j + sum_{i<=j} a_ij D_i + sum_{l>=j} a_jl D_l.
#ifndef TAVIK_MDIM_BLEND_H
#define TAVIK_MDIM_BLEND_H

#include <cmath>

#include "mdim/mdim.h"

namespace tavik::mdim {

// Most coordinates of the gradient sums.
constexpr Index kMaxGradientDim = 64;

// Read-only view of the nodes and of what the fit wrote.
struct NodeView {
  Index m;          // n_dim
  Index n_nodes;
  const Real* x;    // m x n_nodes
  const Real* f;
  const Real* coef;  // n_nodes x nq
  const Real* radius_sq;

  Real coefficient(Index k, Index t) const { return coef[(k - 1) + (t - 1) * n_nodes]; }
  Real offset(Index k, const Real* p, Index j) const { return p[j - 1] - x[(j - 1) + (k - 1) * m]; }
};

// Weight sums of the nodes met so far; at_node once the point is a node,
// whose value then ends the sums.
struct ValueSums {
  Real sw = 0.0;
  Real swq = 0.0;
  bool at_node = false;
  Real node_value = 0.0;

  bool covered() const { return at_node || sw != 0.0; }
};

// The functions below take M, the number of coordinates when it is fixed
// where they are compiled (their loops then unrolled), else 0 (v.m).
template <Index M>
Index coordinates(const NodeView& v) {
  return M > 0 ? M : v.m;
}

// Squared distance from p to node k (1-based), summed in increasing j.
template <Index M = 0>
Real squared_distance(const NodeView& v, Index k, const Real* p) {
  const Index m = coordinates<M>(v);
  const Real* xk = v.x + (k - 1) * m;
  Real d_sq = 0.0;
  for (Index j = 0; j < m; ++j) {
    const Real d = p[j] - xk[j];
    d_sq += d * d;
  }
  return d_sq;
}

// Weight and nodal value of node k at p when it takes part (d^2 < R^2 and
// d^2 > 0); false otherwise, with `at_node` set at an exact hit.
template <Index M = 0>
bool node_terms(const NodeView& v, Index k, const Real* p, Real d_sq, Real& w, Real& q,
                bool& at_node) {
  const Real r_sq = v.radius_sq[k - 1];
  at_node = false;
  if (!(d_sq < r_sq)) return false;
  if (d_sq == 0.0) {
    at_node = true;
    return false;
  }
  w = (r_sq + d_sq - 2.0 * std::sqrt(d_sq * r_sq)) / (d_sq * r_sq);
  // Just inside the radius the difference can cancel to a tiny negative
  // number; the weight there is 0.
  if (w < 0.0) w = 0.0;
  const Index m = coordinates<M>(v);
  const Index mm = m * (m + 1) / 2;
  const Real* xk = v.x + (k - 1) * m;
  q = v.f[k - 1];
  for (Index l = 1; l <= m; ++l) {
    Real inner = v.coefficient(k, mm + l);
    for (Index i = 1; i <= l; ++i) inner += v.coefficient(k, l * (l - 1) / 2 + i) * (p[i - 1] - xk[i - 1]);
    q += (p[l - 1] - xk[l - 1]) * inner;
  }
  return true;
}

// Adds node k (1-based) at p; true at an exact hit, which ends the sums.
template <Index M = 0>
bool blend_value(const NodeView& v, Index k, const Real* p, ValueSums& s) {
  Real w = 0.0, q = 0.0;
  bool at_node = false;
  if (node_terms<M>(v, k, p, squared_distance<M>(v, k, p), w, q, at_node)) {
    s.sw += w;
    s.swq += w * q;
  } else if (at_node) {
    s.at_node = true;
    s.node_value = v.f[k - 1];
    return true;
  }
  return false;
}

inline Real value_result(const ValueSums& s) {
  if (s.at_node) return s.node_value;
  if (s.sw == 0.0) return 0.0;
  return s.swq / s.sw;
}

// The same with the gradient sums. Unlike the planar and trivariate sums
// these hold the value sums whole and, at a node, the node (1-based) rather
// than its result: the dimension is open, so gradient_result() reads the
// node's gradient from its coefficients.
struct GradientSums {
  ValueSums value;
  Index node = 0;
  Real sw_grad[kMaxGradientDim] = {};   // sum of grad w
  Real swq_grad[kMaxGradientDim] = {};  // sum of Q grad w + w grad Q
};

// Adds node k (1-based) at p to the value and gradient sums; true at an
// exact hit. The value sums are those of blend_value().
inline bool blend_gradient(const NodeView& v, Index k, const Real* p, GradientSums& s) {
  Real w = 0.0, q = 0.0;
  bool at_node = false;
  const Real d_sq = squared_distance(v, k, p);
  if (!node_terms(v, k, p, d_sq, w, q, at_node)) {
    if (!at_node) return false;
    s.value.at_node = true;
    s.value.node_value = v.f[k - 1];
    s.node = k;
    return true;
  }
  s.value.sw += w;
  s.value.swq += w * q;
  const Real r_sq = v.radius_sq[k - 1];
  const Real root = std::sqrt(d_sq * r_sq);
  const Real t = (w == 0.0) ? 0.0 : 2.0 * (root - r_sq) / (d_sq * r_sq * d_sq);
  const Index mm = v.m * (v.m + 1) / 2;
  for (Index j = 1; j <= v.m; ++j) {
    Real g = v.coefficient(k, mm + j);
    for (Index i = 1; i <= j; ++i) g += v.coefficient(k, j * (j - 1) / 2 + i) * v.offset(k, p, i);
    for (Index l = j; l <= v.m; ++l) g += v.coefficient(k, l * (l - 1) / 2 + j) * v.offset(k, p, l);
    const Real wj = t * v.offset(k, p, j);
    s.sw_grad[j - 1] += wj;
    s.swq_grad[j - 1] += wj * q + w * g;
  }
  return false;
}

// Value (bit-identical to value_result() of the same nodes) and gradient;
// false when no node takes part (all zeros).
inline bool gradient_result(const NodeView& v, const GradientSums& s, Real* value, Real* grad) {
  if (s.value.at_node) {
    *value = s.value.node_value;
    for (Index j = 1; j <= v.m; ++j) grad[j - 1] = v.coefficient(s.node, v.m * (v.m + 1) / 2 + j);
    return true;
  }
  const Real sw = s.value.sw;
  if (sw == 0.0) {
    *value = 0.0;
    for (Index j = 0; j < v.m; ++j) grad[j] = 0.0;
    return false;
  }
  const Real swq = s.value.swq;
  *value = swq / sw;
  const Real sw2 = sw * sw;
  for (Index j = 0; j < v.m; ++j) grad[j] = (sw * s.swq_grad[j] - swq * s.sw_grad[j]) / sw2;
  return true;
}

// Node k's (1-based) nodal function at p: the value as node_terms() forms
// it, and with `gradient` its gradient after it in out.
inline void nodal_function(const NodeView& v, Index k, const Real* p, bool gradient, Real* out) {
  const Index mm = v.m * (v.m + 1) / 2;
  Real q = v.f[k - 1];
  for (Index l = 1; l <= v.m; ++l) {
    Real inner = v.coefficient(k, mm + l);
    for (Index i = 1; i <= l; ++i) inner += v.coefficient(k, l * (l - 1) / 2 + i) * v.offset(k, p, i);
    q += v.offset(k, p, l) * inner;
  }
  out[0] = q;
  if (!gradient) return;
  for (Index j = 1; j <= v.m; ++j) {
    Real g = v.coefficient(k, mm + j);
    for (Index i = 1; i <= j; ++i) g += v.coefficient(k, j * (j - 1) / 2 + i) * v.offset(k, p, i);
    for (Index l = j; l <= v.m; ++l) g += v.coefficient(k, l * (l - 1) / 2 + j) * v.offset(k, p, l);
    out[j] = g;
  }
}

}  // namespace tavik::mdim

#endif  // TAVIK_MDIM_BLEND_H
