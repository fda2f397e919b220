// Internal node order, renumbered grid lists and the coarse point order of
// the prepared interpolant (see prepared.h).
#include "shared/prepared.h"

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

void renumber_grid(Index n_nodes, Index n_cells, const Int* cell_head, const Int* node_next,
                   const Int* order, const Int* position, Int* head_out, Int* next_out) {
  for (Index c = 0; c < n_cells; ++c) {
    head_out[c] = cell_head[c] == 0 ? 0 : position[cell_head[c] - 1];
  }
  for (Index p = 0; p < n_nodes; ++p) next_out[p] = position[node_next[order[p] - 1] - 1];
}

namespace {

Index buckets_per_axis(Index n_eval, Index n_dim) {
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

}  // namespace tavik::shared
