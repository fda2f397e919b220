// Planar Shepard blend of the nodal functions at one point, with gradient.
//
// Only the cells within radius_max of the point are visited, rows j outer
// and columns i inner, each cell's list in link order. For node m at offset
// (dx, dy) = (u - x(m), v - y(m)) with coefficients c = coef(1..5, m):
//   Q_m = f(m) + c_xx dx^2 + c_xy dx dy + c_yy dy^2 + c_x dx + c_y dy,
// and with rs = R_m^2, ds = dx^2 + dy^2 < rs the weight is
//   w = (rs + ds - 2 sqrt(rs ds)) / (rs ds) = ((R_m - d) / (R_m d))^2.
// Arrays: x, y, f, node_next, radius_sq (n_nodes); cell_head
// (n_cell x n_cell); coef (5 x n_nodes).
#include "planar/evaluation.h"


#include "boundary/export.h"
#include "planar/blend.h"
#include "planar/fit.h"
#include "shared/reach.h"
#include "shared/vector_unit.h"
#include "planar/registration.h"

namespace tavik::planar {

namespace {

bool usable(const Interpolant& p) {
  return p.n_nodes > 5 && entries_fit(kCoefPerNode, p.n_nodes) && cell_count_ok(p.n_cell) &&
         frame_usable(p.grid) && p.radius_max >= 0.0;
}

// Calls visit(m) for every node of the cells within radius_max of (u, v),
// in cell and list order, until visit returns true. Returns false when no
// cell lies within range. A link outside 1..n_nodes (a marked or damaged
// list) ends that cell's walk, and no list is walked for more than n_nodes
// steps. With kDisc the columns of each row are narrowed to the cells that
// reach within radius_max of the point (rows that cannot reach are
// skipped); a node farther than radius_max from the point adds nothing, so
// the nodes that do add something are met in the same order.
template <class Visit>
bool for_nodes_near(const Interpolant& p, Real u, Real v, EvalPath path, Visit&& visit) {
  const Index n = p.n_cell;
  const Real delta_x = u - p.grid.x_min;
  const Real delta_y = v - p.grid.y_min;
  const CellRange ci = cells_within(delta_x, p.radius_max, p.grid.cell_dx, n);
  const CellRange cj = cells_within(delta_y, p.radius_max, p.grid.cell_dy, n);
  if (cj.lo > cj.hi || ci.lo > ci.hi) return false;
  // Narrowing pays only where the square spans several cells.
  const bool disc = path == EvalPath::kDisc && std::isfinite(p.radius_max) &&
                    ci.hi - ci.lo >= 7 && cj.hi - cj.lo >= 7;
  Real reach_sq = 0.0;
  AxisReach ax, ay;
  if (disc) {
    const Real reach = widened_reach(p.radius_max);
    reach_sq = reach * reach;
    ax = AxisReach(delta_x, p.grid.cell_dx, n, reach);
    ay = AxisReach(delta_y, p.grid.cell_dy, n, reach);
  }
  for (Index j = cj.lo; j <= cj.hi; ++j) {
    Index i_lo = ci.lo, i_hi = ci.hi;
    if (disc) {
      const Real gap = ay.gap(j);
      const Real rest = reach_sq - gap * gap;
      if (rest < 0.0) continue;
      const CellRange row = ax.cells(std::sqrt(rest));
      if (row.lo > i_lo) i_lo = row.lo;
      if (row.hi < i_hi) i_hi = row.hi;
    }
    for (Index i = i_lo; i <= i_hi; ++i) {
      Index m = p.cell_head[(i - 1) + (j - 1) * n];
      for (Index steps = 0; m >= 1 && m <= p.n_nodes && steps < p.n_nodes; ++steps) {
        if (visit(m)) return true;
        const Index next = p.node_next[m - 1];
        if (next == m) break;
        m = next;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

#ifdef TAVIK_X86_VECTOR
// blend_value() for four nodes at a time (shared::add_weight_groups()):
// each lane forms the offsets, squared distance, weight and nodal value
// with the same operations in the same order.
struct WeightGroup {
  const Interpolant& p;
  __m256d pu, pv;

  __attribute__((target("avx2"))) __m256d coef(const Int* k, Index t) const {
    return shared::record_lanes(p.coef, 5, k, t);
  }

  __attribute__((target("avx2"))) int operator()(const Int* k, __m256d& w,
                                                  __m256d& wq) const {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d dx = _mm256_sub_pd(pu, shared::lanes(p.x, k));
    const __m256d dy = _mm256_sub_pd(pv, shared::lanes(p.y, k));
    const __m256d dxx = _mm256_mul_pd(dx, dx);
    const __m256d dyy = _mm256_mul_pd(dy, dy);
    const __m256d ds = _mm256_add_pd(dxx, dyy);
    const __m256d rs = shared::lanes(p.radius_sq, k);
    const int inside = _mm256_movemask_pd(_mm256_cmp_pd(ds, rs, _CMP_LT_OQ));
    if (_mm256_movemask_pd(_mm256_cmp_pd(ds, zero, _CMP_EQ_OQ)) & inside) return -1;
    const __m256d rd = _mm256_mul_pd(rs, ds);
    w = _mm256_div_pd(_mm256_sub_pd(_mm256_add_pd(rs, ds),
                                    _mm256_mul_pd(_mm256_set1_pd(2.0), _mm256_sqrt_pd(rd))),
                      rd);
    w = _mm256_blendv_pd(w, zero, _mm256_cmp_pd(w, zero, _CMP_LT_OQ));
    __m256d c[4];
    shared::record_lanes4(p.coef, 5, k, 0, c);
    __m256d q = shared::lanes(p.f, k);
    q = _mm256_add_pd(q, _mm256_mul_pd(c[0], dxx));
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_mul_pd(c[1], dx), dy));
    q = _mm256_add_pd(q, _mm256_mul_pd(c[2], dyy));
    q = _mm256_add_pd(q, _mm256_mul_pd(c[3], dx));
    q = _mm256_add_pd(q, _mm256_mul_pd(coef(k, 4), dy));
    wq = _mm256_mul_pd(w, q);
    return inside;
  }
};

__attribute__((target("avx2"))) Index blend_avx2(const Interpolant& p, const Int* positions,
                                                 Index count, Real u, Real v, ValueSums& s) {
  const WeightGroup group{p, _mm256_set1_pd(u), _mm256_set1_pd(v)};
  return shared::add_weight_groups(positions, count, s.sw, s.swq, group);
}
#endif

}  // namespace

void blend_values(const Interpolant& p, const Int* positions, Index count, Real u, Real v,
                  ValueSums& s) {
  Index done = 0;
#ifdef TAVIK_X86_VECTOR
  if (shared::has_avx2()) done = blend_avx2(p, positions, count, u, v, s);
#endif
  for (Index e = done; e < count; ++e) {
    if (blend_value(p, positions[e] + 1, u, v, s)) return;
  }
}

Real interpolant_value(const Interpolant& p, Real u, Real v, EvalPath path) {
  if (!usable(p) || !std::isfinite(u) || !std::isfinite(v)) return 0.0;
  ValueSums sums;
  const bool in_range =
      for_nodes_near(p, u, v, path, [&](Index m) { return blend_value(p, m, u, v, sums); });
  if (!in_range) return 0.0;
  return value_result(sums);
}

Int interpolant_gradient(const Interpolant& p, Real u, Real v, ValueGradient& out,
                         EvalPath path) {
  if (!usable(p)) return kEvalInvalid;
  if (!std::isfinite(u) || !std::isfinite(v)) {
    out = ValueGradient{};
    return kEvalUncovered;
  }
  GradientSums sums;
  for_nodes_near(p, u, v, path, [&](Index m) { return blend_gradient(p, m, u, v, sums); });
  return gradient_result(sums, out);
}

}  // namespace tavik::planar

namespace {

tavik::planar::Interpolant view(const int* n_nodes, const double* x, const double* y,
                                const double* f, const int* n_cell, const int* cell_head,
                                const int* node_next, const double* x_min,
                                const double* y_min, const double* cell_dx,
                                const double* cell_dy, const double* radius_max,
                                const double* radius_sq, const double* coef) {
  return {*n_nodes, x,         y, f, *n_cell, cell_head, node_next,
          {*x_min, *y_min, *cell_dx, *cell_dy}, *radius_max, radius_sq, coef};
}

}  // namespace

TAVIK_EXPORT double qs2val_(const double* x_eval, const double* y_eval, const int* n_nodes,
                            const double* x, const double* y, const double* f,
                            const int* n_cell, const int* cell_head, const int* node_next,
                            const double* x_min, const double* y_min, const double* cell_dx,
                            const double* cell_dy, const double* radius_max,
                            const double* radius_sq, const double* coef) {
  return tavik::planar::interpolant_value(
      view(n_nodes, x, y, f, n_cell, cell_head, node_next, x_min, y_min, cell_dx, cell_dy,
           radius_max, radius_sq, coef),
      *x_eval, *y_eval);
}

TAVIK_EXPORT void qs2grd_(const double* x_eval, const double* y_eval, const int* n_nodes,
                          const double* x, const double* y, const double* f, const int* n_cell,
                          const int* cell_head, const int* node_next, const double* x_min,
                          const double* y_min, const double* cell_dx, const double* cell_dy,
                          const double* radius_max, const double* radius_sq,
                          const double* coef, double* interp_value, double* grad_x,
                          double* grad_y, int* status) {
  tavik::planar::ValueGradient out;
  const tavik::Int st = tavik::planar::interpolant_gradient(
      view(n_nodes, x, y, f, n_cell, cell_head, node_next, x_min, y_min, cell_dx, cell_dy,
           radius_max, radius_sq, coef),
      *x_eval, *y_eval, out);
  if (st != tavik::kEvalInvalid) {
    *interp_value = out.value;
    *grad_x = out.grad_x;
    *grad_y = out.grad_y;
  }
  *status = st;
}
