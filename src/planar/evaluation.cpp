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

#include <cstdint>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "boundary/export.h"
#include "planar/blend.h"
#include "planar/fit.h"
#include "shared/reach.h"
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

// The squared distance as blend_value() forms it, and the test of a
// candidate: its radius holds the point, or the point is the node.
Index scan_plain(const Int* entries, Index begin, Index len, Index n_nodes, const Real* x,
                 const Real* y, const Real* radius_sq, Real u, Real v, Real edge_sq, Int* out,
                 Index taken, bool& check) {
  for (Index e = begin; e < len; ++e) {
    const Int k = entries[e];
    if (static_cast<std::uint32_t>(k) >= static_cast<std::uint64_t>(n_nodes)) return -1;
    const Real dx = u - x[k];
    const Real dy = v - y[k];
    const Real ds = dx * dx + dy * dy;
    const bool take = (ds < radius_sq[k]) | (ds == 0.0);
    check |= take & !(ds < edge_sq);
    out[taken] = k;
    taken += static_cast<Index>(take);
  }
  return taken;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVIK_PLANAR_VECTOR_SCAN 1

// Four entries at a time: the same differences, products, sum and
// comparisons, lane by lane, so the same candidates.
__attribute__((target("avx2"))) Index scan_avx2(const Int* entries, Index len, Index n_nodes,
                                                const Real* x, const Real* y,
                                                const Real* radius_sq, Real u, Real v,
                                                Real edge_sq, Int* out, bool& check) {
  const __m256d pu = _mm256_set1_pd(u);
  const __m256d pv = _mm256_set1_pd(v);
  const __m256d edge = _mm256_set1_pd(edge_sq);
  const __m256d zero = _mm256_setzero_pd();
  const __m128i last = _mm_set1_epi32(static_cast<int>(n_nodes - 1));
  Index taken = 0;
  int far = 0;
  Index e = 0;
  for (; e + 4 <= len; e += 4) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + e));
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(k, last), _mm_cmpgt_epi32(_mm_setzero_si128(), k));
    if (_mm_movemask_epi8(outside) != 0) return -1;
    const Int k0 = entries[e], k1 = entries[e + 1], k2 = entries[e + 2], k3 = entries[e + 3];
    const __m256d dx = _mm256_sub_pd(pu, _mm256_set_pd(x[k3], x[k2], x[k1], x[k0]));
    const __m256d dy = _mm256_sub_pd(pv, _mm256_set_pd(y[k3], y[k2], y[k1], y[k0]));
    const __m256d ds = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
    const __m256d rs = _mm256_set_pd(radius_sq[k3], radius_sq[k2], radius_sq[k1], radius_sq[k0]);
    const __m256d take =
        _mm256_or_pd(_mm256_cmp_pd(ds, rs, _CMP_LT_OQ), _mm256_cmp_pd(ds, zero, _CMP_EQ_OQ));
    const int mask = _mm256_movemask_pd(take);
    far |= mask & _mm256_movemask_pd(_mm256_cmp_pd(ds, edge, _CMP_NLT_UQ));
    out[taken] = k0;
    taken += mask & 1;
    out[taken] = k1;
    taken += (mask >> 1) & 1;
    out[taken] = k2;
    taken += (mask >> 2) & 1;
    out[taken] = k3;
    taken += (mask >> 3) & 1;
  }
  check |= far != 0;
  return scan_plain(entries, e, len, n_nodes, x, y, radius_sq, u, v, edge_sq, out, taken, check);
}

// blend_value() for four nodes at a time: each lane forms the offsets,
// squared distance, weight and nodal value with the same operations in the
// same order; the sums then take the lanes in node order, one by one. A
// group holding an exact hit is left to blend_value().
__attribute__((target("avx2"))) Index blend_avx2(const Interpolant& p, const Int* positions,
                                                 Index count, Real u, Real v, ValueSums& s) {
  const __m256d pu = _mm256_set1_pd(u);
  const __m256d pv = _mm256_set1_pd(v);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d two = _mm256_set1_pd(2.0);
  const Real* x = p.x;
  const Real* y = p.y;
  const Real* rsq = p.radius_sq;
  const Real* f = p.f;
  const Real* c = p.coef;
  alignas(32) Real w[4], wq[4];
  // The sums stay in registers until the end.
  Real sw = s.sw, swq = s.swq;
  Index e = 0;
  for (; e + 4 <= count; e += 4) {
    const Int k0 = positions[e], k1 = positions[e + 1], k2 = positions[e + 2],
              k3 = positions[e + 3];
    const __m256d dx = _mm256_sub_pd(pu, _mm256_set_pd(x[k3], x[k2], x[k1], x[k0]));
    const __m256d dy = _mm256_sub_pd(pv, _mm256_set_pd(y[k3], y[k2], y[k1], y[k0]));
    const __m256d dxx = _mm256_mul_pd(dx, dx);
    const __m256d dyy = _mm256_mul_pd(dy, dy);
    const __m256d ds = _mm256_add_pd(dxx, dyy);
    const __m256d rs = _mm256_set_pd(rsq[k3], rsq[k2], rsq[k1], rsq[k0]);
    const int inside = _mm256_movemask_pd(_mm256_cmp_pd(ds, rs, _CMP_LT_OQ));
    if (_mm256_movemask_pd(_mm256_cmp_pd(ds, zero, _CMP_EQ_OQ)) & inside) break;
    const __m256d rd = _mm256_mul_pd(rs, ds);
    __m256d wv = _mm256_div_pd(
        _mm256_sub_pd(_mm256_add_pd(rs, ds), _mm256_mul_pd(two, _mm256_sqrt_pd(rd))), rd);
    wv = _mm256_blendv_pd(wv, zero, _mm256_cmp_pd(wv, zero, _CMP_LT_OQ));
    const Real* c0 = c + 5 * static_cast<Index>(k0);
    const Real* c1 = c + 5 * static_cast<Index>(k1);
    const Real* c2 = c + 5 * static_cast<Index>(k2);
    const Real* c3 = c + 5 * static_cast<Index>(k3);
    __m256d q = _mm256_set_pd(f[k3], f[k2], f[k1], f[k0]);
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_set_pd(c3[0], c2[0], c1[0], c0[0]), dxx));
    q = _mm256_add_pd(
        q, _mm256_mul_pd(_mm256_mul_pd(_mm256_set_pd(c3[1], c2[1], c1[1], c0[1]), dx), dy));
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_set_pd(c3[2], c2[2], c1[2], c0[2]), dyy));
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_set_pd(c3[3], c2[3], c1[3], c0[3]), dx));
    q = _mm256_add_pd(q, _mm256_mul_pd(_mm256_set_pd(c3[4], c2[4], c1[4], c0[4]), dy));
    _mm256_store_pd(w, wv);
    _mm256_store_pd(wq, _mm256_mul_pd(wv, q));
    for (int l = 0; l < 4; ++l) {
      if (!((inside >> l) & 1)) continue;
      sw += w[l];
      swq += wq[l];
    }
  }
  s.sw = sw;
  s.swq = swq;
  return e;
}
#endif

}  // namespace

void blend_values(const Interpolant& p, const Int* positions, Index count, Real u, Real v,
                  ValueSums& s) {
  Index done = 0;
#ifdef TAVIK_PLANAR_VECTOR_SCAN
  if (__builtin_cpu_supports("avx2")) done = blend_avx2(p, positions, count, u, v, s);
#endif
  for (Index e = done; e < count; ++e) {
    if (blend_value(p, positions[e] + 1, u, v, s)) return;
  }
}

Index scan_cell_list(const Int* entries, Index len, Index n_nodes, const Real* x, const Real* y,
                     const Real* radius_sq, Real u, Real v, Real edge_sq, Int* out, bool& check) {
#ifdef TAVIK_PLANAR_VECTOR_SCAN
  // Positions must fit the gather's 32-bit offsets, as every Int does.
  if (__builtin_cpu_supports("avx2")) {
    return scan_avx2(entries, len, n_nodes, x, y, radius_sq, u, v, edge_sq, out, check);
  }
#endif
  return scan_plain(entries, 0, len, n_nodes, x, y, radius_sq, u, v, edge_sq, out, 0, check);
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
