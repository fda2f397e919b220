// Value and gradient of the trivariate interpolant at one point (formulas in
// evaluation.h). Cells are visited with k (z) outermost and i (x) innermost;
// each cell's list is followed from cell_head through node_next.
#include "trivariate/evaluation.h"

#include <algorithm>
#include <cmath>

#include "boundary/export.h"
#include "shared/reach.h"
#include "shared/vector_unit.h"
#include "trivariate/blend.h"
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
  AxisReach ax, ay, az;
  if (ball) {
    const Real reach = widened_reach(s.radius_max);
    reach_sq = reach * reach;
    ax = AxisReach(delta[0], s.cell_size[0], n, reach);
    ay = AxisReach(delta[1], s.cell_size[1], n, reach);
    az = AxisReach(delta[2], s.cell_size[2], n, reach);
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
        const CellRange row = ax.cells(std::sqrt(rest));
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

#ifdef TAVIK_X86_VECTOR
// blend_value() for four nodes at a time (shared::add_weight_groups()):
// each lane forms the offsets, squared distance, weight and nodal value
// with the same operations in the same order.
struct WeightGroup {
  const Interpolant& s;
  __m256d px, py, pz;

  __attribute__((target("avx2"))) __m256d coef(const Int* k, Index t) const {
    return shared::record_lanes(s.coef, 9, k, t);
  }

  __attribute__((target("avx2"))) int operator()(const Int* k, __m256d& w,
                                                  __m256d& wq) const {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d dx = _mm256_sub_pd(px, shared::lanes(s.x, k));
    const __m256d dy = _mm256_sub_pd(py, shared::lanes(s.y, k));
    const __m256d dz = _mm256_sub_pd(pz, shared::lanes(s.z, k));
    const __m256d dxx = _mm256_mul_pd(dx, dx);
    const __m256d dyy = _mm256_mul_pd(dy, dy);
    const __m256d dzz = _mm256_mul_pd(dz, dz);
    const __m256d ds = _mm256_add_pd(_mm256_add_pd(dxx, dyy), dzz);
    const __m256d rho = shared::lanes(s.radius_sq, k);
    const int inside = _mm256_movemask_pd(_mm256_cmp_pd(ds, rho, _CMP_LT_OQ));
    if (_mm256_movemask_pd(_mm256_cmp_pd(ds, zero, _CMP_EQ_OQ)) & inside) return -1;
    const __m256d rho_s = _mm256_mul_pd(rho, ds);
    const __m256d r = _mm256_sqrt_pd(rho_s);
    w = _mm256_div_pd(_mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(rho, ds), r), r), rho_s);
    w = _mm256_blendv_pd(w, zero, _mm256_cmp_pd(w, zero, _CMP_LT_OQ));
    __m256d c[8];
    shared::record_lanes4(s.coef, 9, k, 0, c);
    shared::record_lanes4(s.coef, 9, k, 4, c + 4);
    __m256d q = _mm256_mul_pd(c[0], dxx);
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_mul_pd(c[1], dx), dy));
    q = _mm256_add_pd(q, _mm256_mul_pd(c[2], dyy));
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_mul_pd(c[3], dx), dz));
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_mul_pd(c[4], dy), dz));
    q = _mm256_add_pd(q, _mm256_mul_pd(c[5], dzz));
    q = _mm256_add_pd(q, _mm256_mul_pd(c[6], dx));
    q = _mm256_add_pd(q, _mm256_mul_pd(c[7], dy));
    q = _mm256_add_pd(q, _mm256_mul_pd(coef(k, 8), dz));
    q = _mm256_add_pd(q, shared::lanes(s.f, k));
    wq = _mm256_mul_pd(w, q);
    return inside;
  }
};

__attribute__((target("avx2"))) Index blend_avx2(const Interpolant& s, const Int* positions,
                                                 Index count, const Real* p, ValueSums& sums) {
  const WeightGroup group{s, _mm256_set1_pd(p[0]), _mm256_set1_pd(p[1]), _mm256_set1_pd(p[2])};
  return shared::add_weight_groups(positions, count, sums.sw, sums.swq, group);
}
#endif

}  // namespace

void blend_values(const Interpolant& s, const Int* positions, Index count, const Real* p,
                  ValueSums& sums) {
  Index done = 0;
#ifdef TAVIK_X86_VECTOR
  if (shared::has_avx2()) done = blend_avx2(s, positions, count, p, sums);
#endif
  for (Index e = done; e < count; ++e) {
    if (blend_value(s, positions[e] + 1, p[0], p[1], p[2], sums)) return;
  }
}

Real interpolate(const Interpolant& s, Real px, Real py, Real pz, EvalPath path) {
  if (!usable(s)) return 0.0;
  ValueSums sums;
  const bool any = for_nodes_in_reach(s, px, py, pz, path, [&](Index l) {
    return blend_value(s, l, px, py, pz, sums);
  });
  if (!any) return 0.0;
  return value_result(sums);
}

Int interpolate_gradient(const Interpolant& s, Real px, Real py, Real pz, ValueGradient& out,
                         EvalPath path) {
  if (!usable(s)) return kEvalInvalid;
  GradientSums sums;
  for_nodes_in_reach(s, px, py, pz, path, [&](Index l) {
    return blend_gradient(s, l, px, py, pz, sums);
  });
  return gradient_result(sums, out);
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
  if (*status == tavik::kEvalInvalid) return;
  *interp_value = result.value;
  *grad_x = result.grad_x;
  *grad_y = result.grad_y;
  *grad_z = result.grad_z;
}
