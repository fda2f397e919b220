// Internal node order, renumbered grid lists and the coarse point order of
// the prepared interpolant (see prepared.h).
#include "shared/prepared.h"

#include "shared/vector_unit.h"

namespace tavik::shared {

bool cell_order(Index n_nodes, Index n_cells, const Int* cell_head, const Int* node_next,
                Int* order, Int* position) {
  for (Index m = 0; m < n_nodes; ++m) position[m] = 0;
  Index p = 0;
  for (Index c = 0; c < n_cells; ++c) {
    Index m = cell_head[c];
    while (m >= 1 && m <= n_nodes) {
      if (position[m - 1] != 0 || p >= n_nodes) return false;
      order[p] = static_cast<Int>(m);
      position[m - 1] = static_cast<Int>(++p);
      const Index next = node_next[m - 1];
      if (next == m) break;
      m = next;
    }
  }
  return p == n_nodes;
}

bool lists_hold_each_node_once(Index n_nodes, Index n_cells, const Int* cell_head,
                               const Int* node_next, unsigned char* seen) {
  for (Index m = 0; m < n_nodes; ++m) seen[m] = 0;
  Index steps = 0;
  for (Index c = 0; c < n_cells; ++c) {
    Index m = cell_head[c];
    if (m == 0) continue;
    for (;;) {
      if (m < 1 || m > n_nodes || seen[m - 1] || ++steps > n_nodes) return false;
      seen[m - 1] = 1;
      const Index next = node_next[m - 1];
      if (next == m) break;
      m = next;
    }
  }
  return steps == n_nodes;
}

bool is_permutation(Index n, const Int* values, Int base, unsigned char* seen) {
  for (Index m = 0; m < n; ++m) seen[m] = 0;
  for (Index m = 0; m < n; ++m) {
    const Index v = static_cast<Index>(values[m]) - base;
    if (v < 0 || v >= n || seen[v]) return false;
    seen[v] = 1;
  }
  return true;
}

void renumber_grid(Index n_nodes, Index n_cells, const Int* cell_head, const Int* node_next,
                   const Int* order, const Int* position, Int* head_out, Int* next_out) {
  for (Index c = 0; c < n_cells; ++c) {
    head_out[c] = cell_head[c] == 0 ? 0 : position[cell_head[c] - 1];
  }
  for (Index p = 0; p < n_nodes; ++p) next_out[p] = position[node_next[order[p] - 1] - 1];
}

namespace {

Index buckets_per_axis(Index n_eval, Index n_dim) {
  // No points or one: one bucket (the search below would never end for 0).
  if (n_eval < 2) return 1;
  Index g = 1;
  for (;;) {
    Index total = 1;
    for (Index j = 0; j < n_dim && total <= n_eval; ++j) total *= g + 1;
    if (total > n_eval / 2 + 1) return g;
    ++g;
  }
}

}  // namespace

Index point_order_scratch(Index n_eval) { return 2 * n_eval + 2; }

void point_order(Index n_eval, Index n_dim, const Real* points, const Real* lo, const Real* hi,
                 Int* order, Int* scratch) {
  const Index g = buckets_per_axis(n_eval, n_dim);
  Index n_buckets = 1;
  for (Index j = 0; j < n_dim; ++j) n_buckets *= g;
  Int* bucket = scratch;            // n_eval
  Int* start = scratch + n_eval;    // n_buckets + 1 <= n_eval / 2 + 2
  for (Index b = 0; b <= n_buckets; ++b) start[b] = 0;
  for (Index i = 0; i < n_eval; ++i) {
    Index key = 0, stride = 1;
    for (Index j = 0; j < n_dim; ++j) {
      const Real width = hi[j] - lo[j];
      Index c = 0;
      if (width > 0.0) {
        const Real q = (points[i + j * n_eval] - lo[j]) / width * static_cast<Real>(g);
        c = q >= 0.0 ? trunc_saturated(q) : 0;  // NaN and below the box: first bucket
        if (c >= g) c = g - 1;
      }
      key += c * stride;
      stride *= g;
    }
    bucket[i] = static_cast<Int>(key);
    ++start[key + 1];
  }
  for (Index b = 0; b < n_buckets; ++b) start[b + 1] += start[b];
  for (Index i = 0; i < n_eval; ++i) order[start[bucket[i]]++] = static_cast<Int>(i);
}

Index list_order_scratch(const BallGrid& grid, Index n_eval) {
  return n_eval + grid.n_cells() + 2;
}

void list_order(const BallGrid& grid, Index n_eval, const Real* points, Int* order, Int* scratch) {
  const Index cells = grid.n_cells();
  Int* key = scratch;               // n_eval
  Int* start = scratch + n_eval;    // cells + 2
  for (Index c = 0; c <= cells + 1; ++c) start[c] = 0;
  Real p[kMaxBallGridDim];
  for (Index i = 0; i < n_eval; ++i) {
    for (Index j = 0; j < grid.n_dim; ++j) p[j] = points[i + j * n_eval];
    const Index cell = grid.cell_of(p);
    key[i] = static_cast<Int>(cell < 0 ? cells : cell);
    ++start[key[i] + 1];
  }
  for (Index c = 0; c <= cells; ++c) start[c + 1] += start[c];
  for (Index i = 0; i < n_eval; ++i) order[start[key[i]]++] = static_cast<Int>(i);
}

Index order_points_scratch(const BallGrid* grid, Index n_eval) {
  return grid ? list_order_scratch(*grid, n_eval) : point_order_scratch(n_eval);
}

void order_points(Index n_dim, const Real* grid_min, const Real* cell_size, Index n_cell,
                  const BallGrid* grid, Index n_eval, const Real* points, Int* order,
                  Int* scratch) {
  if (grid) {
    list_order(*grid, n_eval, points, order, scratch);
    return;
  }
  Real lo[kMaxPreparedDim], hi[kMaxPreparedDim];
  for (Index j = 0; j < n_dim; ++j) {
    lo[j] = grid_min[j];
    hi[j] = grid_min[j] + cell_size[j] * static_cast<Real>(n_cell);
  }
  point_order(n_eval, n_dim, points, lo, hi, order, scratch);
}

namespace {

template <int D>
Index scan_plain(const Int* entries, Index begin, Index len, Index n_nodes,
                 const Real* const* col, const Real* radius_sq, const Real* p, Real edge_sq,
                 Int* out, Index taken, bool& check) {
  for (Index e = begin; e < len; ++e) {
    const Int k = entries[e];
    if (static_cast<std::uint32_t>(k) >= static_cast<std::uint64_t>(n_nodes)) return -1;
    Real ds = 0.0;
    for (int j = 0; j < D; ++j) {
      const Real dj = p[j] - col[j][k];
      ds = j == 0 ? dj * dj : ds + dj * dj;
    }
    const bool take = (ds < radius_sq[k]) | (ds == 0.0);
    check |= take & !(ds < edge_sq);
    out[taken] = k;
    taken += static_cast<Index>(take);
  }
  return taken;
}

#ifdef TAVIK_X86_VECTOR
// Per mask of four lanes, the byte order that moves the 32-bit lanes set
// in it to the front (in lane order), and how many are set.
struct TakenFirst {
  alignas(16) unsigned char bytes[16][16];
  int count[16];
};
constexpr TakenFirst taken_first() {
  TakenFirst t{};
  for (int m = 0; m < 16; ++m) {
    int o = 0;
    for (int lane = 0; lane < 4; ++lane) {
      if (!((m >> lane) & 1)) continue;
      for (int b = 0; b < 4; ++b) t.bytes[m][4 * o + b] = static_cast<unsigned char>(4 * lane + b);
      ++o;
    }
    for (int b = 4 * o; b < 16; ++b) t.bytes[m][b] = 0x80;
    t.count[m] = o;
  }
  return t;
}
constexpr TakenFirst kTakenFirst = taken_first();

// Four entries at a time: the same differences, squares, sums and
// comparisons, lane by lane, so the same candidates.
template <int D>
__attribute__((target("avx2"))) Index scan_avx2(const Int* entries, Index len, Index n_nodes,
                                                const Real* const* col, const Real* radius_sq,
                                                const Real* p, Real edge_sq, Int* out,
                                                bool& check) {
  const Real* cx = col[0];
  const Real* cy = col[1];
  const Real* cz = D > 2 ? col[2] : col[1];
  const __m256d px = _mm256_set1_pd(p[0]);
  const __m256d py = _mm256_set1_pd(p[1]);
  const __m256d pz = _mm256_set1_pd(D > 2 ? p[2] : 0.0);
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
    const __m256d dx = _mm256_sub_pd(px, _mm256_set_pd(cx[k3], cx[k2], cx[k1], cx[k0]));
    const __m256d dy = _mm256_sub_pd(py, _mm256_set_pd(cy[k3], cy[k2], cy[k1], cy[k0]));
    __m256d ds = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
    if constexpr (D > 2) {
      const __m256d dz = _mm256_sub_pd(pz, _mm256_set_pd(cz[k3], cz[k2], cz[k1], cz[k0]));
      ds = _mm256_add_pd(ds, _mm256_mul_pd(dz, dz));
    }
    const __m256d rs =
        _mm256_set_pd(radius_sq[k3], radius_sq[k2], radius_sq[k1], radius_sq[k0]);
    const __m256d take =
        _mm256_or_pd(_mm256_cmp_pd(ds, rs, _CMP_LT_OQ), _mm256_cmp_pd(ds, zero, _CMP_EQ_OQ));
    const int mask = _mm256_movemask_pd(take);
    far |= mask & _mm256_movemask_pd(_mm256_cmp_pd(ds, edge, _CMP_NLT_UQ));
    // The taken entries moved to the front of the four and written at once
    // (the others written beyond them are overwritten or left past the end).
    const __m128i front = _mm_load_si128(reinterpret_cast<const __m128i*>(kTakenFirst.bytes[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + taken), _mm_shuffle_epi8(k, front));
    taken += kTakenFirst.count[mask];
  }
  check |= far != 0;
  // The plain code takes the tail: clear the upper halves of the vector
  // registers first, which plain code must not find in use (a stall on
  // some processors).
  _mm256_zeroupper();
  return scan_plain<D>(entries, e, len, n_nodes, col, radius_sq, p, edge_sq, out, taken, check);
}
#endif

template <int D>
Index scan_dims(const Int* entries, Index len, Index n_nodes, const Real* const* col,
                const Real* radius_sq, const Real* p, Real edge_sq, Int* out, bool& check) {
#ifdef TAVIK_X86_VECTOR
  if (has_avx2()) {
    return scan_avx2<D>(entries, len, n_nodes, col, radius_sq, p, edge_sq, out, check);
  }
#endif
  return scan_plain<D>(entries, 0, len, n_nodes, col, radius_sq, p, edge_sq, out, 0, check);
}

}  // namespace

Index scan_columns(const Int* entries, Index len, Index n_nodes, Index d, const Real* const* col,
                   const Real* radius_sq, const Real* p, Real edge_sq, Int* out, bool& check) {
  return d == 2 ? scan_dims<2>(entries, len, n_nodes, col, radius_sq, p, edge_sq, out, check)
                : scan_dims<3>(entries, len, n_nodes, col, radius_sq, p, edge_sq, out, check);
}

namespace {

// A list longer than this leaves its cell to the tree.
constexpr Index kCellListCap = 512;

// Cells along each axis of the ball's box of position k: false for a node
// that no point can find (a coordinate that is not a number or infinite).
// The box is the ball widened far above the rounding of the squared
// distance, and wide enough to hold every point whose squared distance
// underflows to 0; a radius that is not a number >= 0 counts as 0.
bool ball_cells(const BallGrid& grid, const Real* coord, Index coord_stride, Index node_stride,
                const Real* rsq, Index k, Index* first, Index* last) {
  const Real r = rsq[k] >= 0.0 ? std::sqrt(rsq[k]) : 0.0;
  for (Index j = 0; j < grid.n_dim; ++j) {
    const Real c = coord[j * coord_stride + k * node_stride];
    const Real reach = r + 1e-9 * (r + std::fabs(c)) + 1e-150;
    const Real lower = c - reach, upper = c + reach;
    if (!std::isfinite(c) || !(lower <= upper)) return false;
    first[j] = grid.axis_cell(j, lower);
    last[j] = grid.axis_cell(j, upper);
  }
  return true;
}

// Calls visit(cell) for every cell of the box first..last, a run along
// the first axis at a time.
template <class Visit>
void for_cells(const BallGrid& grid, const Index* first, const Index* last, Visit&& visit) {
  Index at[kMaxBallGridDim];
  for (Index j = 1; j < grid.n_dim; ++j) at[j] = first[j];
  for (;;) {
    Index base = 0, stride = grid.count[0];
    for (Index j = 1; j < grid.n_dim; ++j) {
      base += at[j] * stride;
      stride *= grid.count[j];
    }
    for (Index c = base + first[0]; c <= base + last[0]; ++c) visit(c);
    Index j = 1;
    for (; j < grid.n_dim; ++j) {
      if (++at[j] <= last[j]) break;
      at[j] = first[j];
    }
    if (j >= grid.n_dim) return;
  }
}

}  // namespace

Index plan_ball_grid(Index n, Index n_dim, const Real* coord, Index coord_stride,
                     Index node_stride, const Real* rsq, Index n_eval, const Real* points,
                     BallGrid& grid) {
  if (n < 1 || n_dim < 1 || n_dim > kMaxBallGridDim) return 0;
  Real lo[kMaxBallGridDim], hi[kMaxBallGridDim];
  bool any = false;
  for (Index i = 0; i < n_eval; ++i) {
    bool finite = true;
    for (Index j = 0; j < n_dim; ++j) finite &= std::isfinite(points[i + j * n_eval]);
    if (!finite) continue;
    for (Index j = 0; j < n_dim; ++j) {
      const Real v = points[i + j * n_eval];
      lo[j] = any ? std::min(lo[j], v) : v;
      hi[j] = any ? std::max(hi[j], v) : v;
    }
    any = true;
  }
  if (!any) return 0;
  return plan_ball_grid_box(n, n_dim, coord, coord_stride, node_stride, rsq, lo, hi,
                            kEntriesPerNode, grid);
}

Index plan_ball_grid_box(Index n, Index n_dim, const Real* coord, Index coord_stride,
                         Index node_stride, const Real* rsq, const Real* lo, const Real* hi,
                         Index entries_per_node, BallGrid& grid) {
  if (n < 1 || n_dim < 1 || n_dim > kMaxBallGridDim) return 0;
  for (Index j = 0; j < n_dim; ++j) {
    if (!std::isfinite(lo[j]) || !std::isfinite(hi[j]) || !(lo[j] <= hi[j])) return 0;
  }
  grid.n_dim = n_dim;
  Real volume = 1.0;
  Index spread = 0;
  for (Index j = 0; j < n_dim; ++j) {
    const Real width = hi[j] - lo[j];
    if (!std::isfinite(width)) return 0;
    grid.lo[j] = lo[j];
    if (width > 0.0) {
      volume *= width;
      ++spread;
    }
  }
  // The lists may hold entries_per_node entries per node. A cell of side h
  // meets a ball of radius r in about (2 r / h + 1)^d cells, which sets the
  // first side from the mean radius; the cells grow until the lists fit.
  const Index budget = std::min<Index>(entries_per_node * n + 64, 2147483647);
  Real radius_sum = 0.0;
  Index radius_count = 0;
  for (Index k = 0; k < n; ++k) {
    if (rsq[k] >= 0.0 && std::isfinite(rsq[k])) {
      radius_sum += std::sqrt(rsq[k]);
      ++radius_count;
    }
  }
  Real target = 2.0 * static_cast<Real>(n);
  if (spread == n_dim && radius_count > 0 && radius_sum > 0.0) {
    const Real dims = static_cast<Real>(n_dim);
    const Real per_axis = std::pow(static_cast<Real>(entries_per_node), 1.0 / dims);
    const Real side = 2.0 * radius_sum / static_cast<Real>(radius_count) / (per_axis - 1.0);
    target = std::min(target, volume / std::pow(side, static_cast<Real>(n_dim)));
  }
  Index first[kMaxBallGridDim], last[kMaxBallGridDim];
  for (;; target *= 0.5) {
    const Real side = spread > 0 ? std::pow(volume / std::max(target, 1.0),
                                            1.0 / static_cast<Real>(spread))
                                 : 1.0;
    for (Index j = 0; j < n_dim; ++j) {
      const Real width = hi[j] - lo[j];
      Index g = 1;
      if (width > 0.0 && side > 0.0) {
        g = std::max<Index>(1, trunc_saturated(std::ceil(width / side)));
        g = std::min<Index>(g, 4 * n + 16);
      }
      grid.count[j] = g;
      grid.scale[j] = width > 0.0 ? static_cast<Real>(g) / width : 0.0;
    }
    Real cells = 1.0;
    for (Index j = 0; j < n_dim; ++j) cells *= static_cast<Real>(grid.count[j]);
    const bool few_cells = cells <= 8.0 * static_cast<Real>(n) + 64.0;
    Index entries = 0;
    if (few_cells) {
      for (Index k = 0; k < n && entries <= budget; ++k) {
        if (!ball_cells(grid, coord, coord_stride, node_stride, rsq, k, first, last)) continue;
        Index span = 1;
        for (Index j = 0; j < n_dim; ++j) span *= last[j] - first[j] + 1;
        entries += span;
      }
    }
    if (few_cells && entries <= budget) return std::max<Index>(entries, 1);
    if (target < 1.0) return 0;
  }
}

bool fill_ball_grid(Index n, const Real* coord, Index coord_stride, Index node_stride,
                    const Real* rsq, const Int* rank, BallGrid& grid, Int* start, Int* nodes,
                    unsigned char* crowded, Int* by_rank, Int* spans) {
  const Index cells = grid.n_cells();
  const Index d = grid.n_dim;
  for (Index k = 0; k < n; ++k) by_rank[k] = -1;
  for (Index k = 0; k < n; ++k) {
    const Index r = rank[k];
    if (r < 0 || r >= n || by_rank[r] >= 0) return false;
    by_rank[r] = static_cast<Int>(k);
  }
  // spans holds per node the first and last cell along each axis, or -1
  // first for a node that no point can find.
  Index first[kMaxBallGridDim], last[kMaxBallGridDim];
  for (Index c = 0; c <= cells; ++c) start[c] = 0;
  for (Index k = 0; k < n; ++k) {
    Int* span = spans + 2 * d * k;
    if (!ball_cells(grid, coord, coord_stride, node_stride, rsq, k, first, last)) {
      span[0] = -1;
      continue;
    }
    for (Index j = 0; j < d; ++j) {
      span[j] = static_cast<Int>(first[j]);
      span[d + j] = static_cast<Int>(last[j]);
    }
    for_cells(grid, first, last, [&](Index c) { ++start[c + 1]; });
  }
  for (Index c = 0; c < cells; ++c) {
    crowded[c] = start[c + 1] > kCellListCap ? 1 : 0;
    if (crowded[c]) start[c + 1] = 0;
  }
  for (Index c = 0; c < cells; ++c) start[c + 1] += start[c];
  // Filled in rank order, each list ends ascending in rank; start[c] runs
  // ahead as the cell fills and ends at the start of cell c + 1.
  for (Index r = 0; r < n; ++r) {
    const Int k = by_rank[r];
    const Int* span = spans + 2 * d * k;
    if (span[0] < 0) continue;
    for (Index j = 0; j < d; ++j) {
      first[j] = span[j];
      last[j] = span[d + j];
    }
    for_cells(grid, first, last, [&](Index c) {
      if (!crowded[c]) nodes[start[c]++] = k;
    });
  }
  for (Index c = cells; c > 0; --c) start[c] = start[c - 1];
  start[0] = 0;
  grid.start = start;
  grid.nodes = nodes;
  grid.n_entries = start[cells];
  grid.crowded = crowded;
  return true;
}

}  // namespace tavik::shared
