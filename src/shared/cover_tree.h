// Evaluation index of a fitted scattered-data interpolant: a bounding-volume
// tree over the balls of influence of the nodes (centre x_k, radius R_k).
//
// The tree is implicit: tree node t covers the leaf positions [begin, end),
// the root (t = 0) all n positions, and the children 2t + 1 and 2t + 2 the
// halves [begin, mid) and [mid, end), mid = begin + (end - begin) / 2; a
// node with at most kLeafSize positions is a leaf. `order` gives the node
// (0-based) at each position; the build sorts the positions of each range
// by a median split along the widest axis of its centres, so nearby nodes
// share leaves whatever their distribution. `boxes` holds per tree node
// 2 * n_dim reals, the lower corner then the upper corner of the box that
// encloses its balls, each ball widened by a margin far above rounding; a
// node whose radius is not a number >= 0 is left out of every box.
//
// A point lies in the ball of a node only if it lies in the box of every
// tree node above that node's position, so a query visits only the leaves
// whose boxes hold the point. The query reports leaf positions in
// ascending order; they are a superset of the nodes whose ball holds the
// point, which the caller filters and orders. Callers keep the nodes' data
// in position order, so that a leaf's nodes are adjacent in memory.
#ifndef TAVIK_SHARED_COVER_TREE_H
#define TAVIK_SHARED_COVER_TREE_H

#include "boundary/conventions.h"

namespace tavik::shared {

constexpr Index kLeafSize = 16;

// Number of tree nodes (boxes) of the implicit tree over n positions.
Index cover_tree_size(Index n);

// Builds order (n) and boxes (2 * n_dim * cover_tree_size(n)). Coordinate
// j of node k is at coord[j * coord_stride + k * node_stride]; rsq holds
// the squared radii.
void build_cover_tree(Index n, Index n_dim, const Real* coord, Index coord_stride,
                      Index node_stride, const Real* rsq, Int* order, Real* boxes);

// The same build in two steps: the order alone, from the coordinates (the
// radii do not move a node), then the boxes for that order. Together they
// give what build_cover_tree() gives.
void build_cover_tree_order(Index n, Index n_dim, const Real* coord, Index coord_stride,
                            Index node_stride, Int* order);
void build_cover_tree_boxes(Index n, Index n_dim, const Real* coord, Index coord_stride,
                            Index node_stride, const Real* rsq, const Int* order, Real* boxes);

// Read-only view of a built tree.
struct CoverTree {
  Index n = 0;
  Index n_dim = 0;
  const Real* boxes = nullptr;
};

// Calls visit(pos) for every position pos (0-based) of the leaves whose
// boxes hold point p (n_dim reals). kDim: n_dim when known where the query
// is compiled (its loops then unrolled), else 0.
template <Index kDim = 0, class Visit>
void for_leaf_nodes_at(const CoverTree& tree, const Real* p, Visit&& visit) {
  if (tree.n <= 0) return;
  const Index d = kDim > 0 ? kDim : tree.n_dim;
  struct Range {
    Index t, begin, end;
  };
  Range stack[128];
  int top = 0;
  stack[top++] = {0, 0, tree.n};
  while (top > 0) {
    Range r = stack[--top];
    // Down the lower halves, the upper ones kept for later, so leaves come
    // in position order.
    for (;;) {
      const Real* box = tree.boxes + r.t * 2 * d;
      bool inside = true;
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
      for (Index j = 0; j < d; ++j) inside &= (p[j] >= box[j]) & (p[j] <= box[d + j]);
      if (!inside) break;
      if (r.end - r.begin <= kLeafSize) {
        for (Index pos = r.begin; pos < r.end; ++pos) visit(pos);
        break;
      }
      const Index mid = r.begin + (r.end - r.begin) / 2;
      stack[top++] = {2 * r.t + 2, mid, r.end};
      r = {2 * r.t + 1, r.begin, mid};
    }
  }
}

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_COVER_TREE_H
