// Build of the evaluation index (see cover_tree.h): a median split of the
// positions of each range along the widest axis of its centres, then the
// boxes of the balls bottom-up.
#include "shared/cover_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavik::shared {

namespace {

// A box that holds nothing yet.
void empty_box(Index n_dim, Real* box) {
  constexpr Real inf = std::numeric_limits<Real>::infinity();
  for (Index j = 0; j < n_dim; ++j) {
    box[j] = inf;
    box[n_dim + j] = -inf;
  }
}

// Widens box to hold the ball of squared radius r_sq around the centre
// whose coordinate j is coord(j). The margin covers the rounding of the
// squared distances that decide whether a point lies in a ball, however
// far the nodes are from the origin, and holds every point whose squared
// distance from the node underflows to 0 (which the evaluation routines
// take as the node itself).
template <class Coord>
void add_ball(Index n_dim, Real r_sq, Coord coord, Real* box) {
  if (!(r_sq >= 0.0)) return;
  const Real r = std::sqrt(r_sq);
  for (Index j = 0; j < n_dim; ++j) {
    const Real c = coord(j);
    const Real reach = r + 1e-9 * (r + std::fabs(c)) + 1e-150;
    box[j] = std::min(box[j], c - reach);
    box[n_dim + j] = std::max(box[n_dim + j], c + reach);
  }
}

// Box of tree node t from those of its children.
void merge_children(Index n_dim, Index t, Real* boxes) {
  Real* box = boxes + t * 2 * n_dim;
  const Real* left = boxes + (2 * t + 1) * 2 * n_dim;
  const Real* right = boxes + (2 * t + 2) * 2 * n_dim;
  for (Index j = 0; j < 2 * n_dim; ++j) {
    box[j] = j < n_dim ? std::min(left[j], right[j]) : std::max(left[j], right[j]);
  }
}

// The splits of positions begin..end-1 that b.split() makes, and with
// boxes (when not null) their boxes from b.leaf_box().
template <class B>
void split_range(B& b, Index n_dim, Real* boxes, Index t, Index begin, Index end) {
  if (end - begin <= kLeafSize) {
    if (boxes != nullptr) b.leaf_box(begin, end, boxes + t * 2 * n_dim);
    return;
  }
  const Index mid = b.split(begin, end);
  split_range(b, n_dim, boxes, 2 * t + 1, begin, mid);
  split_range(b, n_dim, boxes, 2 * t + 2, mid, end);
  if (boxes != nullptr) merge_children(n_dim, t, boxes);
}

struct Builder {
  Index n_dim;
  const Real* coord;
  Index coord_stride;
  Index node_stride;
  const Real* rsq;
  Int* order;
  Real* boxes;

  Real at(Index k, Index j) const { return coord[j * coord_stride + k * node_stride]; }

  // The boxes alone, for an order that split_range() left.
  void boxes_of(Index t, Index begin, Index end) {
    Real* box = boxes + t * 2 * n_dim;
    if (end - begin <= kLeafSize) {
      leaf_box(begin, end, box);
      return;
    }
    const Index mid = begin + (end - begin) / 2;
    boxes_of(2 * t + 1, begin, mid);
    boxes_of(2 * t + 2, mid, end);
    merge_children(n_dim, t, boxes);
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

  // Box of the balls of the nodes at positions begin..end-1.
  void leaf_box(Index begin, Index end, Real* box) const {
    empty_box(n_dim, box);
    for (Index pos = begin; pos < end; ++pos) {
      const Index k = order[pos];
      add_ball(n_dim, rsq[k], [&](Index j) { return at(k, j); }, box);
    }
  }
};

// The same splits for a small n_dim known where it is compiled, on the
// nodes' coordinates copied into position order with their numbers: the
// scans and the selection then read memory in sequence instead of through
// the order. Each split makes the same comparisons on the same values as
// Builder::split(), so it moves the nodes exactly as that does.
template <Index kDim>
struct PackedBuilder {
  struct Node {
    Real c[kDim];
    Int k;
  };
  Node* nodes;
  const Real* rsq;

  Index split(Index begin, Index end) {
    Real lo[kDim], hi[kDim];
    for (Index j = 0; j < kDim; ++j) lo[j] = hi[j] = nodes[begin].c[j];
    for (Index pos = begin + 1; pos < end; ++pos) {
      for (Index j = 0; j < kDim; ++j) {
        const Real v = nodes[pos].c[j];
        if (v < lo[j]) lo[j] = v;
        if (v > hi[j]) hi[j] = v;
      }
    }
    Index axis = 0;
    Real widest = -1.0;
    for (Index j = 0; j < kDim; ++j) {
      if (hi[j] - lo[j] > widest) {
        widest = hi[j] - lo[j];
        axis = j;
      }
    }
    const Index mid = begin + (end - begin) / 2;
    std::nth_element(nodes + begin, nodes + mid, nodes + end, [axis](const Node& a, const Node& b) {
      const Real va = a.c[axis], vb = b.c[axis];
      return va < vb || (va == vb && a.k < b.k);
    });
    return mid;
  }

  // As Builder::leaf_box().
  void leaf_box(Index begin, Index end, Real* box) const {
    empty_box(kDim, box);
    for (Index pos = begin; pos < end; ++pos) {
      const Real* c = nodes[pos].c;
      add_ball(kDim, rsq[nodes[pos].k], [c](Index j) { return c[j]; }, box);
    }
  }
};

// The order (and, when boxes is not null, the boxes) by PackedBuilder.
template <Index kDim>
void build_packed(Index n, const Real* coord, Index coord_stride, Index node_stride,
                  const Real* rsq, Int* order, Real* boxes) {
  using Node = typename PackedBuilder<kDim>::Node;
  std::vector<Node> nodes(static_cast<std::size_t>(n));
  for (Index k = 0; k < n; ++k) {
    for (Index j = 0; j < kDim; ++j) nodes[k].c[j] = coord[j * coord_stride + k * node_stride];
    nodes[k].k = static_cast<Int>(k);
  }
  PackedBuilder<kDim> b{nodes.data(), rsq};
  split_range(b, kDim, boxes, 0, 0, n);
  for (Index pos = 0; pos < n; ++pos) order[pos] = nodes[pos].k;
}

// True when the build ran packed (n_dim 2 or 3).
bool build_packed_for(Index n, Index n_dim, const Real* coord, Index coord_stride,
                      Index node_stride, const Real* rsq, Int* order, Real* boxes) {
  switch (n_dim) {
    case 2:
      build_packed<2>(n, coord, coord_stride, node_stride, rsq, order, boxes);
      return true;
    case 3:
      build_packed<3>(n, coord, coord_stride, node_stride, rsq, order, boxes);
      return true;
    default:
      return false;
  }
}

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
  if (build_packed_for(n, n_dim, coord, coord_stride, node_stride, rsq, order, boxes)) return;
  for (Index k = 0; k < n; ++k) order[k] = static_cast<Int>(k);
  Builder b{n_dim, coord, coord_stride, node_stride, rsq, order, boxes};
  split_range(b, n_dim, boxes, 0, 0, n);
}

void build_cover_tree_order(Index n, Index n_dim, const Real* coord, Index coord_stride,
                            Index node_stride, Int* order) {
  if (n <= 0) return;
  if (build_packed_for(n, n_dim, coord, coord_stride, node_stride, nullptr, order, nullptr)) {
    return;
  }
  for (Index k = 0; k < n; ++k) order[k] = static_cast<Int>(k);
  Builder b{n_dim, coord, coord_stride, node_stride, nullptr, order, nullptr};
  split_range(b, n_dim, nullptr, 0, 0, n);
}

void build_cover_tree_boxes(Index n, Index n_dim, const Real* coord, Index coord_stride,
                            Index node_stride, const Real* rsq, const Int* order, Real* boxes) {
  if (n <= 0) return;
  Builder b{n_dim, coord, coord_stride, node_stride, rsq, const_cast<Int*>(order), boxes};
  b.boxes_of(0, 0, n);
}

}  // namespace tavik::shared
