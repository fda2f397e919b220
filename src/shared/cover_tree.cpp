// Build of the evaluation index (see cover_tree.h): a median split of the
// positions of each range along the widest axis of its centres, then the
// boxes of the balls bottom-up.
#include "shared/cover_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavik::shared {

namespace {

struct Builder {
  Index n_dim;
  const Real* coord;
  Index coord_stride;
  Index node_stride;
  const Real* rsq;
  Int* order;
  Real* boxes;

  Real at(Index k, Index j) const { return coord[j * coord_stride + k * node_stride]; }

  void build(Index t, Index begin, Index end) {
    Real* box = boxes + t * 2 * n_dim;
    if (end - begin <= kLeafSize) {
      leaf_box(begin, end, box);
      return;
    }
    const Index mid = split(begin, end);
    build(2 * t + 1, begin, mid);
    build(2 * t + 2, mid, end);
    merge_children(t);
  }

  // The splits alone: the order that build() leaves.
  void split_all(Index begin, Index end) {
    if (end - begin <= kLeafSize) return;
    const Index mid = split(begin, end);
    split_all(begin, mid);
    split_all(mid, end);
  }

  // The boxes alone, for an order that split_all() left.
  void boxes_of(Index t, Index begin, Index end) {
    Real* box = boxes + t * 2 * n_dim;
    if (end - begin <= kLeafSize) {
      leaf_box(begin, end, box);
      return;
    }
    const Index mid = begin + (end - begin) / 2;
    boxes_of(2 * t + 1, begin, mid);
    boxes_of(2 * t + 2, mid, end);
    merge_children(t);
  }

  void merge_children(Index t) {
    Real* box = boxes + t * 2 * n_dim;
    const Real* left = boxes + (2 * t + 1) * 2 * n_dim;
    const Real* right = boxes + (2 * t + 2) * 2 * n_dim;
    for (Index j = 0; j < 2 * n_dim; ++j) {
      box[j] = j < n_dim ? std::min(left[j], right[j]) : std::max(left[j], right[j]);
    }
  }

  // Median split of begin..end along the widest axis of its centres;
  // returns the middle position.
  Index split(Index begin, Index end) {
    Index axis = 0;
    Real widest = -1.0;
    for (Index j = 0; j < n_dim; ++j) {
      Real lo = at(order[begin], j), hi = lo;
      for (Index pos = begin + 1; pos < end; ++pos) {
        const Real v = at(order[pos], j);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      if (hi - lo > widest) {
        widest = hi - lo;
        axis = j;
      }
    }
    const Index mid = begin + (end - begin) / 2;
    std::nth_element(order + begin, order + mid, order + end, [&](Int a, Int b) {
      const Real va = at(a, axis), vb = at(b, axis);
      return va < vb || (va == vb && a < b);
    });
    return mid;
  }

  // Box of the balls of the nodes at positions begin..end-1. The margin
  // covers the rounding of the squared distances that decide whether a
  // point lies in a ball, however far the nodes are from the origin, and
  // holds every point whose squared distance from the node underflows to
  // 0 (which the evaluation routines take as the node itself).
  void leaf_box(Index begin, Index end, Real* box) const {
    constexpr Real inf = std::numeric_limits<Real>::infinity();
    for (Index j = 0; j < n_dim; ++j) {
      box[j] = inf;
      box[n_dim + j] = -inf;
    }
    for (Index pos = begin; pos < end; ++pos) {
      const Index k = order[pos];
      const Real r_sq = rsq[k];
      if (!(r_sq >= 0.0)) continue;
      const Real r = std::sqrt(r_sq);
      for (Index j = 0; j < n_dim; ++j) {
        const Real c = at(k, j);
        const Real reach = r + 1e-9 * (r + std::fabs(c)) + 1e-150;
        box[j] = std::min(box[j], c - reach);
        box[n_dim + j] = std::max(box[n_dim + j], c + reach);
      }
    }
  }
};

}  // namespace

// The upper half of a range is never the shorter one, so the path through
// upper halves reaches the deepest level, and its last node has the highest
// number there.
Index cover_tree_size(Index n) {
  if (n <= 0) return 0;
  Index t = 0;
  for (Index len = n; len > kLeafSize; len -= len / 2) t = 2 * t + 2;
  return t + 1;
}

void build_cover_tree(Index n, Index n_dim, const Real* coord, Index coord_stride,
                      Index node_stride, const Real* rsq, Int* order, Real* boxes) {
  if (n <= 0) return;
  for (Index k = 0; k < n; ++k) order[k] = static_cast<Int>(k);
  Builder b{n_dim, coord, coord_stride, node_stride, rsq, order, boxes};
  b.build(0, 0, n);
}

void build_cover_tree_order(Index n, Index n_dim, const Real* coord, Index coord_stride,
                            Index node_stride, Int* order) {
  if (n <= 0) return;
  for (Index k = 0; k < n; ++k) order[k] = static_cast<Int>(k);
  Builder b{n_dim, coord, coord_stride, node_stride, nullptr, order, nullptr};
  b.split_all(0, n);
}

void build_cover_tree_boxes(Index n, Index n_dim, const Real* coord, Index coord_stride,
                            Index node_stride, const Real* rsq, const Int* order, Real* boxes) {
  if (n <= 0) return;
  Builder b{n_dim, coord, coord_stride, node_stride, rsq, const_cast<Int*>(order), boxes};
  b.boxes_of(0, 0, n);
}

}  // namespace tavik::shared
