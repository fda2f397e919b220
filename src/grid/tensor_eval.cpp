// Reduction of the non-zero box of a point's weights (see the header).
// Stage t (last dimension first) reads an array whose dimensions 0..t have
// the strides in_stride (the grid's block sizes at the first stage, the
// compact box afterwards) and writes the compact box over dimensions
// 0..t-1, first dimension fastest, into the other buffer.
#include "grid/tensor_eval.h"

#include <cmath>

#include "grid/cubic_window.h"
#include "grid/levels.h"
#include "grid/spline_weights.h"

namespace tavik::grid {

namespace {

Index max_support(const Axis& axis) {
  switch (axis.method) {
    case AxisMethod::linear:
      return 2;
    case AxisMethod::cubic_double:
      return 4;
    default:
      return axis.n;
  }
}

// Vectors of doubles. Each lane is a separate IEEE sum of the same products
// in the same order (products and sums are separate operations: no fused
// multiply-add), so every width gives the results of the scalar loop.
typedef Real Lanes2 __attribute__((vector_size(2 * sizeof(Real))));
typedef Real Lanes4 __attribute__((vector_size(4 * sizeof(Real))));
typedef Real Lanes8 __attribute__((vector_size(8 * sizeof(Real))));

// One output line of stage t > 0: out[l] = sum over m of w[m] line[l + m
// stride] for l < count0, started at 0 with the terms in increasing m; the
// input is contiguous along the first dimension. Zero weights are skipped.
// Up to four vectors of columns at a time, at the positions at[0..vectors);
// the last vector of a line ends at its last column and may overlap the one
// before it, whose columns it then computes again, to the same bits.
template <typename V, int width, int vectors>
__attribute__((always_inline)) inline void reduce_columns(const Real* line, Index stride,
                                                          const Real* w, Index count,
                                                          const Index* at, Real* out) {
  // Named accumulators, so that they stay in registers.
  V a0 = {}, a1 = {}, a2 = {}, a3 = {};
  for (Index m = 0; m < count; ++m) {
    if (w[m] == 0.0) continue;
    const Real* src = line + m * stride;
    V wm, x;
    for (int k = 0; k < width; ++k) wm[k] = w[m];
    __builtin_memcpy(&x, src + at[0], sizeof x);
    a0 = a0 + wm * x;
    if constexpr (vectors > 1) {
      __builtin_memcpy(&x, src + at[1], sizeof x);
      a1 = a1 + wm * x;
    }
    if constexpr (vectors > 2) {
      __builtin_memcpy(&x, src + at[2], sizeof x);
      a2 = a2 + wm * x;
    }
    if constexpr (vectors > 3) {
      __builtin_memcpy(&x, src + at[3], sizeof x);
      a3 = a3 + wm * x;
    }
  }
  __builtin_memcpy(out + at[0], &a0, sizeof a0);
  if constexpr (vectors > 1) __builtin_memcpy(out + at[1], &a1, sizeof a1);
  if constexpr (vectors > 2) __builtin_memcpy(out + at[2], &a2, sizeof a2);
  if constexpr (vectors > 3) __builtin_memcpy(out + at[3], &a3, sizeof a3);
}

template <typename V, int width>
__attribute__((always_inline)) inline void reduce_line_in(const Real* line, Index stride,
                                                          const Real* w, Index count,
                                                          Index count0, Real* out) {
  for (Index l = 0; l < count0; l += 4 * width) {
    Index at[4];
    int vectors = 0;
    for (; vectors < 4 && l + vectors * width < count0; ++vectors) {
      const Index start = l + vectors * width;
      at[vectors] = start + width <= count0 ? start : count0 - width;
    }
    switch (vectors) {
      case 1:
        reduce_columns<V, width, 1>(line, stride, w, count, at, out);
        break;
      case 2:
        reduce_columns<V, width, 2>(line, stride, w, count, at, out);
        break;
      case 3:
        reduce_columns<V, width, 3>(line, stride, w, count, at, out);
        break;
      default:
        reduce_columns<V, width, 4>(line, stride, w, count, at, out);
        break;
    }
  }
}

// Lines narrower than a vector take narrower vectors, or single doubles.
void reduce_line_1(const Real* line, Index stride, const Real* w, Index count, Index count0,
                   Real* out) {
  for (Index l = 0; l < count0; ++l) {
    Real sum = 0.0;
    for (Index m = 0; m < count; ++m) {
      if (w[m] != 0.0) sum += w[m] * line[m * stride + l];
    }
    out[l] = sum;
  }
}

void reduce_line_2(const Real* line, Index stride, const Real* w, Index count, Index count0,
                   Real* out) {
  if (count0 < 2) return reduce_line_1(line, stride, w, count, count0, out);
  reduce_line_in<Lanes2, 2>(line, stride, w, count, count0, out);
}

using LineKernel = void (*)(const Real*, Index, const Real*, Index, Index, Real*);

// Wider vectors where the processor has them, chosen when the code runs.
// Not on Windows, whose compilers do not align the stack for spilled 32- and
// 64-byte vectors.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
__attribute__((target("avx2"))) void reduce_line_4(const Real* line, Index stride,
                                                   const Real* w, Index count, Index count0,
                                                   Real* out) {
  if (count0 < 4) return reduce_line_2(line, stride, w, count, count0, out);
  reduce_line_in<Lanes4, 4>(line, stride, w, count, count0, out);
}

__attribute__((target("avx512f"))) void reduce_line_8(const Real* line, Index stride,
                                                      const Real* w, Index count,
                                                      Index count0, Real* out) {
  if (count0 < 8) return reduce_line_4(line, stride, w, count, count0, out);
  reduce_line_in<Lanes8, 8>(line, stride, w, count, count0, out);
}

LineKernel line_kernel(int max_lanes) {
  __builtin_cpu_init();
  if (max_lanes >= 8 && __builtin_cpu_supports("avx512f")) return reduce_line_8;
  if (max_lanes >= 4 && __builtin_cpu_supports("avx2")) return reduce_line_4;
  return max_lanes >= 2 ? reduce_line_2 : reduce_line_1;
}
#else
LineKernel line_kernel(int max_lanes) { return max_lanes >= 2 ? reduce_line_2 : reduce_line_1; }
#endif

void reduce_dimension(const Real* in, Index in_base, const Index* in_stride, int t,
                      const AxisSupport* support, LineKernel reduce_line, Real* out) {
  const Real* w = support[t].weights;
  const Index count = support[t].count;
  const Index stride = in_stride[t];
  if (t == 0) {
    Real sum = 0.0;
    for (Index m = 0; m < count; ++m) {
      if (w[m] != 0.0) sum += w[m] * in[in_base + m * stride];
    }
    out[0] = sum;
    return;
  }
  // Lines along the first dimension, one per index of dimensions 1..t-1.
  const Index count0 = support[0].count;
  Index index[max_grid_dims];
  for (int s = 1; s < t; ++s) index[s] = 0;
  Index pos = in_base;
  Index o = 0;
  for (;;) {
    reduce_line(in + pos, stride, w, count, count0, out + o);
    o += count0;
    int s = 1;
    for (; s < t; ++s) {
      if (++index[s] < support[s].count) {
        pos += in_stride[s];
        break;
      }
      pos -= (support[s].count - 1) * in_stride[s];
      index[s] = 0;
    }
    if (s == t) break;
  }
}

}  // namespace

Index box_capacity(const Axis* axes, int d) {
  Index capacity = 1;
  for (int s = 0; s + 1 < d; ++s) capacity *= max_support(axes[s]);
  return capacity;
}

Real contract_box(const GridEvaluation& grid, const AxisSupport* support) {
  const int d = grid.d;
  for (int t = 0; t < d; ++t) {
    if (support[t].count == 0) return 0.0;
  }
  const LineKernel reduce_line = line_kernel(grid.max_lanes);
  Index in_stride[max_grid_dims];
  Index in_base = 0;
  for (int s = 0; s < d; ++s) {
    in_stride[s] = grid.n_star[s];
    in_base += support[s].first * grid.n_star[s];
  }
  const Real* in = grid.values;
  Real* out = grid.buffer_a;
  Real* other = grid.buffer_b;
  for (int t = d - 1; t >= 0; --t) {
    reduce_dimension(in, in_base, in_stride, t, support, reduce_line, out);
    in = out;
    in_base = 0;
    Index stride = 1;
    for (int s = 0; s < t; ++s) {
      in_stride[s] = stride;
      stride *= support[s].count;
    }
    Real* next = other;
    other = out;
    out = next;
  }
  return in[0];
}

namespace {

// Where a point stands: inside the levels of every dimension, outside some,
// or with a non-finite coordinate.
enum class PointState { inside, outside, not_finite };

PointState point_state(const GridEvaluation& grid, const Real* points, Index n_out, Index i) {
  PointState state = PointState::inside;
  for (int t = 0; t < grid.d; ++t) {
    const Real x = points[i + t * n_out];
    const Axis& axis = grid.axes[t];
    if (!std::isfinite(x)) return PointState::not_finite;
    if (!(axis.lev[0] <= x && x <= axis.lev[axis.n - 1])) state = PointState::outside;
  }
  return state;
}

Real finished(const GridEvaluation& grid, PointState state, Real value) {
  switch (state) {
    case PointState::outside:
      return grid.fill;
    case PointState::not_finite:
      return grid.missing;
    case PointState::inside:
      break;
  }
  return std::isnan(value) ? grid.missing : value;
}

// Linear weights (two per dimension) and those of the double-precision
// cubic (four per dimension, on its grid of values and slopes, see
// grid/cubic_double.h) in up to this many dimensions take the pipelined
// path: the weights of a point are formed, and the grid lines of its box
// fetched into the cache, several points before it is reduced, so that on
// grids larger than the cache the memory latency overlaps with the work on
// other points.
constexpr int pipelined_dims = 4;
constexpr int pipeline_depth = 16;

template <int width>
struct PendingPoint {
  PointState state;
  Index first[pipelined_dims];
  Real weights[pipelined_dims][width];
};

template <int width>
void start_point(const GridEvaluation& grid, const Real* points, Index n_out, Index i,
                 PendingPoint<width>& p) {
  p.state = point_state(grid, points, n_out, i);
  if (p.state != PointState::inside) return;
  Index base = 0;
  for (int t = 0; t < grid.d; ++t) {
    const Real x = points[i + t * n_out];
    if constexpr (width == 2) {
      const Axis& axis = grid.axes[t];
      const Vec1<const Real> lev(axis.lev);
      const Index j = find_interval_guessed(axis.n, lev, x, axis.guess_scale);
      linear_interval_weights(lev, j, x, axis.deriv, &p.weights[t][0], &p.weights[t][1]);
      p.first[t] = j - 1;
    } else {
      const AxisSupport got = axis_weights(grid.axes[t], x);
      p.first[t] = got.first;
      for (int m = 0; m < width; ++m) p.weights[t][m] = m < got.count ? got.weights[m] : 0.0;
    }
    base += p.first[t] * grid.n_star[t];
  }
  // The box's lines along the first dimension, width entries each.
  Index lines = 1;
  for (int t = 1; t < grid.d; ++t) lines *= width;
  for (Index c = 0; c < lines; ++c) {
    Index offset = base;
    Index rest = c;
    for (int t = 1; t < grid.d; ++t) {
      offset += (rest % width) * grid.n_star[t];
      rest /= width;
    }
    __builtin_prefetch(grid.values + offset);
    __builtin_prefetch(grid.values + offset + (width - 1));
  }
}

// sum + w x, or sum itself for a zero weight (as the box reduction skips it).
inline Real add_term(Real sum, Real w, Real x) { return w != 0.0 ? sum + w * x : sum; }

// contract_box for a box of two levels in every dimension: the lines of the
// last dimension at the 2^(d-1) corners of the others (first dimension
// fastest), then each earlier dimension halves the corners.
Real linear_box(const GridEvaluation& grid, const PendingPoint<2>& p) {
  const int d = grid.d;
  Index base = 0;
  for (int t = 0; t < d; ++t) base += p.first[t] * grid.n_star[t];
  const Real* w = p.weights[d - 1];
  const Index last = grid.n_star[d - 1];
  Real corner[1 << (pipelined_dims - 1)];
  for (int c = 0; c < (1 << (d - 1)); ++c) {
    Index at = base;
    for (int t = 0; t + 1 < d; ++t) {
      if ((c >> t) & 1) at += grid.n_star[t];
    }
    corner[c] = add_term(add_term(0.0, w[0], grid.values[at]), w[1], grid.values[at + last]);
  }
  for (int t = d - 2; t >= 0; --t) {
    const int half = 1 << t;
    for (int c = 0; c < half; ++c) {
      corner[c] = add_term(add_term(0.0, p.weights[t][0], corner[c]), p.weights[t][1],
                           corner[c + half]);
    }
  }
  return corner[0];
}

template <int width>
Real finish_point(const GridEvaluation& grid, const PendingPoint<width>& p) {
  if (p.state != PointState::inside) return finished(grid, p.state, 0.0);
  if constexpr (width == 2) {
    return finished(grid, p.state, linear_box(grid, p));
  } else {
    AxisSupport support[pipelined_dims];
    for (int t = 0; t < grid.d; ++t) support[t] = AxisSupport{p.first[t], width, p.weights[t]};
    return finished(grid, p.state, contract_box(grid, support));
  }
}

template <int width>
void evaluate_pipelined(const GridEvaluation& grid, const Real* points, Index n_out,
                        Index begin, Index end, Real* out) {
  PendingPoint<width> pending[pipeline_depth];
  const Index ahead = end - begin < pipeline_depth ? end - begin : pipeline_depth;
  for (Index k = 0; k < ahead; ++k) start_point(grid, points, n_out, begin + k, pending[k]);
  for (Index i = begin; i < end; ++i) {
    PendingPoint<width>& p = pending[(i - begin) % pipeline_depth];
    out[i] = finish_point(grid, p);
    if (i + pipeline_depth < end) start_point(grid, points, n_out, i + pipeline_depth, p);
  }
}

bool all_hermite(const GridEvaluation& grid) {
  for (int t = 0; t < grid.d; ++t) {
    if (grid.axes[t].method != AxisMethod::cubic_double) return false;
  }
  return true;
}

// Cubic axes take the points in groups, whose weights are formed together.
constexpr int group_size = window_group;

bool all_in_groups(const GridEvaluation& grid) {
  for (int t = 0; t < grid.d; ++t) {
    if (!weighs_in_groups(grid.axes[t])) return false;
  }
  return true;
}

// Points reduced side by side: up to batch_lanes of them, each a lane of
// the vectors, over the union of their boxes. The union over the first
// d - 1 dimensions is held batch_lanes times in each of two buffers, so it
// is kept to batch_box_limit positions.
constexpr int batch_lanes = 8;
constexpr Index batch_box_limit = Index{1} << 15;
// A point whose weights in some dimension, or a union that, spans more
// levels than this goes alone; the scratch stays small on long axes.
constexpr Index batch_levels_limit = 64;

Index batch_levels(const Axis& axis) {
  return axis.n < batch_levels_limit ? axis.n : batch_levels_limit;
}

// Doubles of the scratch: the weights of the pending points as formed, the
// same weights by level with the lanes side by side, two buffers.
Index batch_weight_span(const Axis* axes, int d) {
  Index span = 0;
  for (int t = 0; t < d; ++t) span += batch_levels(axes[t]);
  return span;
}

Index batch_box(const Axis* axes, int d) {
  const Index box = box_capacity(axes, d);
  return box < batch_box_limit ? box : batch_box_limit;
}

struct Batch {
  int count = 0;
  Index point[batch_lanes];
  AxisSupport support[batch_lanes][max_grid_dims];
};

// Keeps a point's supports, its weights copied into its share of the scratch.
void add_to_batch(const GridEvaluation& grid, Batch& batch, Index i, const AxisSupport* support) {
  const Index span = batch_weight_span(grid.axes, grid.d);
  Real* own = grid.batch + batch.count * span;
  for (int t = 0; t < grid.d; ++t) {
    for (Index m = 0; m < support[t].count; ++m) own[m] = support[t].weights[m];
    batch.support[batch.count][t] = AxisSupport{support[t].first, support[t].count, own};
    own += batch_levels(grid.axes[t]);
  }
  batch.point[batch.count++] = i;
}

// The stages of contract_box() on the union box, lane p for point p:
// weights[t] holds dimension t's weights by level, batch_lanes a level.
template <typename V>
__attribute__((always_inline)) inline void reduce_batch_in(const GridEvaluation& grid,
                                                           const Index* first,
                                                           const Index* count,
                                                           const Real* const* weights, Real* a,
                                                           Real* b, Real* value) {
  constexpr Index L = batch_lanes;
  const int d = grid.d;
  // Vectors move through memcpy: the scratch is aligned to doubles only.
#define TAVIK_LOAD(x, at) __builtin_memcpy(&(x), (at), sizeof(V))
#define TAVIK_STORE(at, x) __builtin_memcpy((at), &(x), sizeof(V))

  // The last dimension, from the grid: each value read once for all lanes.
  const int last = d - 1;
  const Index stride = grid.n_star[last];
  const Real* w = weights[last];
  const Index n_m = count[last];
  Index pos = 0;
  for (int s = 0; s < d; ++s) pos += first[s] * grid.n_star[s];
  const Index count0 = last > 0 ? count[0] : 1;
  Index index[max_grid_dims];
  for (int s = 1; s < last; ++s) index[s] = 0;
  Real* out = last > 0 ? a : value;
  for (Index o = 0;;) {
    const Real* line = grid.values + pos;
    Index l = 0;
    for (; l + 4 <= count0; l += 4) {
      V s0 = {}, s1 = {}, s2 = {}, s3 = {};
      for (Index m = 0; m < n_m; ++m) {
        V wm;
        TAVIK_LOAD(wm, w + m * L);
        const Real* src = line + m * stride + l;
        s0 = s0 + wm * src[0];
        s1 = s1 + wm * src[1];
        s2 = s2 + wm * src[2];
        s3 = s3 + wm * src[3];
      }
      TAVIK_STORE(out + (o + l) * L, s0);
      TAVIK_STORE(out + (o + l + 1) * L, s1);
      TAVIK_STORE(out + (o + l + 2) * L, s2);
      TAVIK_STORE(out + (o + l + 3) * L, s3);
    }
    for (; l < count0; ++l) {
      V s0 = {}, wm;
      for (Index m = 0; m < n_m; ++m) {
        TAVIK_LOAD(wm, w + m * L);
        s0 = s0 + wm * line[m * stride + l];
      }
      TAVIK_STORE(out + (o + l) * L, s0);
    }
    o += count0;
    int s = 1;
    for (; s < last; ++s) {
      if (++index[s] < count[s]) {
        pos += grid.n_star[s];
        break;
      }
      pos -= (count[s] - 1) * grid.n_star[s];
      index[s] = 0;
    }
    if (s >= last) break;
  }

  // The earlier dimensions on the compact box, first dimension fastest:
  // output position o of stage t sums the input at o + m inner.
  Real* in = a;
  Index inner = 1;
  for (int t = 0; t < last; ++t) inner *= count[t];
  for (int t = last - 1; t >= 0; --t) {
    inner /= count[t];
    w = weights[t];
    Real* next = t > 0 ? (in == a ? b : a) : value;
    Index o = 0;
    for (; o + 4 <= inner; o += 4) {
      V s0 = {}, s1 = {}, s2 = {}, s3 = {};
      for (Index m = 0; m < count[t]; ++m) {
        V wm, x0, x1, x2, x3;
        TAVIK_LOAD(wm, w + m * L);
        const Real* src = in + (o + m * inner) * L;
        TAVIK_LOAD(x0, src);
        TAVIK_LOAD(x1, src + L);
        TAVIK_LOAD(x2, src + 2 * L);
        TAVIK_LOAD(x3, src + 3 * L);
        s0 = s0 + wm * x0;
        s1 = s1 + wm * x1;
        s2 = s2 + wm * x2;
        s3 = s3 + wm * x3;
      }
      TAVIK_STORE(next + o * L, s0);
      TAVIK_STORE(next + (o + 1) * L, s1);
      TAVIK_STORE(next + (o + 2) * L, s2);
      TAVIK_STORE(next + (o + 3) * L, s3);
    }
    for (; o < inner; ++o) {
      V s0 = {}, wm, x0;
      for (Index m = 0; m < count[t]; ++m) {
        TAVIK_LOAD(wm, w + m * L);
        TAVIK_LOAD(x0, in + (o + m * inner) * L);
        s0 = s0 + wm * x0;
      }
      TAVIK_STORE(next + o * L, s0);
    }
    in = next;
  }
#undef TAVIK_LOAD
#undef TAVIK_STORE
}

using BatchKernel = void (*)(const GridEvaluation&, const Index*, const Index*,
                             const Real* const*, Real*, Real*, Real*);

void reduce_batch_plain(const GridEvaluation& grid, const Index* first, const Index* count,
                        const Real* const* weights, Real* a, Real* b, Real* value) {
  reduce_batch_in<Lanes8>(grid, first, count, weights, a, b, value);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
__attribute__((target("avx2"))) void reduce_batch_avx2(const GridEvaluation& grid,
                                                       const Index* first, const Index* count,
                                                       const Real* const* weights, Real* a,
                                                       Real* b, Real* value) {
  reduce_batch_in<Lanes8>(grid, first, count, weights, a, b, value);
}

__attribute__((target("avx512f"))) void reduce_batch_avx512(const GridEvaluation& grid,
                                                           const Index* first,
                                                           const Index* count,
                                                           const Real* const* weights, Real* a,
                                                           Real* b, Real* value) {
  reduce_batch_in<Lanes8>(grid, first, count, weights, a, b, value);
}

BatchKernel batch_kernel(int max_lanes) {
  __builtin_cpu_init();
  if (max_lanes >= 8 && __builtin_cpu_supports("avx512f")) return reduce_batch_avx512;
  if (max_lanes >= 4 && __builtin_cpu_supports("avx2")) return reduce_batch_avx2;
  return reduce_batch_plain;
}
#else
BatchKernel batch_kernel(int) { return reduce_batch_plain; }
#endif

// The pending points' values: side by side when their union box costs
// less than a quarter of their own boxes together, else one by one (the
// result tells which).
bool finish_batch(const GridEvaluation& grid, Batch& batch, Real* out) {
  const int d = grid.d;
  Index first[max_grid_dims], count[max_grid_dims];
  double union_size = 1.0, own_sizes = 0.0;
  Index union_inner = 1;
  bool fits = true;
  for (int t = 0; t < d; ++t) {
    Index lo = batch.support[0][t].first, hi = lo + batch.support[0][t].count;
    for (int p = 1; p < batch.count; ++p) {
      const AxisSupport& s = batch.support[p][t];
      if (s.first < lo) lo = s.first;
      if (s.first + s.count > hi) hi = s.first + s.count;
    }
    first[t] = lo;
    count[t] = hi - lo;
    fits = fits && count[t] <= batch_levels(grid.axes[t]);
    union_size *= static_cast<double>(count[t]);
    if (t + 1 < d) union_inner *= count[t];
  }
  for (int p = 0; p < batch.count; ++p) {
    double size = 1.0;
    for (int t = 0; t < d; ++t) size *= static_cast<double>(batch.support[p][t].count);
    own_sizes += size;
  }
  const bool together = fits && batch.count >= 2 && union_inner <= batch_box(grid.axes, d) &&
                        4.0 * union_size <= own_sizes;
  Real value[batch_lanes];
  if (together) {
    const Index span = batch_weight_span(grid.axes, d);
    const Index box = batch_box(grid.axes, d);
    Real* matrix = grid.batch + batch_lanes * span;
    Real* a = matrix + batch_lanes * span;
    Real* b = a + batch_lanes * box;
    const Real* weights[max_grid_dims];
    for (int t = 0; t < d; ++t) {
      for (Index k = 0; k < count[t] * batch_lanes; ++k) matrix[k] = 0.0;
      for (int p = 0; p < batch.count; ++p) {
        const AxisSupport& s = batch.support[p][t];
        Real* column = matrix + (s.first - first[t]) * batch_lanes + p;
        for (Index m = 0; m < s.count; ++m) column[m * batch_lanes] = s.weights[m];
      }
      weights[t] = matrix;
      matrix += count[t] * batch_lanes;
    }
    batch_kernel(grid.max_lanes)(grid, first, count, weights, a, b, value);
  }
  for (int p = 0; p < batch.count; ++p) {
    const Real v = together && std::isfinite(value[p]) ? value[p]
                                                        : contract_box(grid, batch.support[p]);
    out[batch.point[p]] = finished(grid, PointState::inside, v);
  }
  batch.count = 0;
  return together;
}

// After a batch whose points did not share their boxes, this many points
// go alone before the next try: where boxes are small against the grid,
// trying costs more than it saves.
constexpr Index points_alone_after_miss = 256;

void evaluate_groups(const GridEvaluation& grid, const Real* points, Index n_out, Index begin,
                     Index end, Real* out) {
  const int d = grid.d;
  Batch batch;
  Index alone_until = begin;
  for (Index i = begin; i < end; i += group_size) {
    const int count = end - i < group_size ? static_cast<int>(end - i) : group_size;
    PointState state[group_size];
    Index inside[group_size];
    int n_inside = 0;
    for (int p = 0; p < count; ++p) {
      state[p] = point_state(grid, points, n_out, i + p);
      if (state[p] == PointState::inside) inside[n_inside++] = i + p;
    }
    AxisSupport support[group_size][max_grid_dims];
    for (int t = 0; t < d; ++t) {
      Real x[group_size];
      AxisSupport got[group_size];
      for (int q = 0; q < n_inside; ++q) x[q] = points[inside[q] + t * n_out];
      cubic_weights_group(grid.axes[t], x, n_inside, got);
      for (int q = 0; q < n_inside; ++q) support[q][t] = got[q];
    }
    int q = 0;
    for (int p = 0; p < count; ++p) {
      if (state[p] != PointState::inside) {
        out[i + p] = finished(grid, state[p], 0.0);
        continue;
      }
      const AxisSupport* own = support[q++];
      bool alone = grid.batch == nullptr || i + p < alone_until;
      for (int t = 0; t < d; ++t) {
        alone = alone || own[t].count == 0 || own[t].count > batch_levels(grid.axes[t]);
      }
      if (alone) {
        out[i + p] = finished(grid, state[p], contract_box(grid, own));
        continue;
      }
      add_to_batch(grid, batch, i + p, own);
      if (batch.count == batch_lanes && !finish_batch(grid, batch, out)) {
        alone_until = i + p + points_alone_after_miss;
      }
    }
  }
  if (batch.count > 0) finish_batch(grid, batch, out);
}

bool all_linear(const GridEvaluation& grid) {
  for (int t = 0; t < grid.d; ++t) {
    if (grid.axes[t].method != AxisMethod::linear) return false;
  }
  return true;
}

}  // namespace

Index batch_reals(const Axis* axes, int d) {
  for (int t = 0; t < d; ++t) {
    if (axes[t].method != AxisMethod::cubic) return 0;
  }
  return 2 * batch_lanes * batch_weight_span(axes, d) + 2 * batch_lanes * batch_box(axes, d);
}

void evaluate_points(const GridEvaluation& grid, const Real* points, Index n_out, Index begin,
                     Index end, Real* out) {
  const int d = grid.d;
  if (d <= pipelined_dims && all_linear(grid)) {
    evaluate_pipelined<2>(grid, points, n_out, begin, end, out);
    return;
  }
  if (d <= pipelined_dims && all_hermite(grid)) {
    evaluate_pipelined<4>(grid, points, n_out, begin, end, out);
    return;
  }
  if (all_in_groups(grid)) {
    evaluate_groups(grid, points, n_out, begin, end, out);
    return;
  }
  AxisSupport support[max_grid_dims];
  for (Index i = begin; i < end; ++i) {
    const PointState state = point_state(grid, points, n_out, i);
    Real value = 0.0;
    if (state == PointState::inside) {
      for (int t = 0; t < d; ++t) support[t] = axis_weights(grid.axes[t], points[i + t * n_out]);
      value = contract_box(grid, support);
    }
    out[i] = finished(grid, state, value);
  }
}

}  // namespace tavik::grid
