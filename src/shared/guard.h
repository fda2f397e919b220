// What the R layer's guards need from a prepared evaluation, beside the
// interpolant itself:
//  - the range of the data of the nodes that take part at a point (those
//    the evaluation blends: their radius holds the point), to clamp the
//    value to it;
//  - for a point that no radius covers, the node whose radius comes nearest
//    to covering it (smallest d_k / R_k, ties to the node the routines meet
//    first) and its nodal function there. Grown by one factor, the radii
//    first cover the point with that node alone, so this is the limit of
//    the interpolant with the radii grown until the point is covered; at
//    the edge of the covered region it meets the interpolant, which there
//    is the nodal function of the one node whose radius ends there.
// The node arrays are in index order (leaf positions of the evaluation
// index), as in shared::evaluate_points().
#ifndef TAVIK_SHARED_GUARD_H
#define TAVIK_SHARED_GUARD_H

#include <cmath>
#include <limits>

#include "boundary/conventions.h"
#include "shared/cover_tree.h"

namespace tavik::shared {

// Most coordinates of a grown point (as many as the prepared evaluation).
constexpr Index kMaxGuardDim = 64;

// Smallest and largest f over the listed nodes; NaN for an empty list.
inline void candidate_range(const Real* f, const Int* nodes, Index count, Real* lo, Real* hi) {
  if (count == 0) {
    *lo = *hi = std::numeric_limits<Real>::quiet_NaN();
    return;
  }
  Real a = f[nodes[0]], b = a;
  for (Index c = 1; c < count; ++c) {
    const Real v = f[nodes[c]];
    a = v < a ? v : a;
    b = v > b ? v : b;
  }
  *lo = a;
  *hi = b;
}

// The node (position) with the smallest d_k^2 / R_k^2 at p, ties to the
// lowest rank; -1 when no node has a positive finite radius. The index
// boxes enclose the balls, so a node of a box at distance D from p has
// d_k - R_k >= D and d_k / R_k >= 1 + D / R, R the larger radius a ball
// of the box can have (radius_max, or half the box's narrowest side): boxes
// whose bound exceeds the best ratio found are passed over (a box holding
// p bounds nothing).
template <class Family>
Index nearest_relative(const Family& fam, const CoverTree& tree, const Int* rank, const Real* p) {
  const Index d = tree.n_dim;
  // A little above the largest radius, so that the bound never excludes a tie.
  const Real r_max = fam.radius_max() * (1.0 + 1e-9);
  Index best = -1;
  Real best_ratio = std::numeric_limits<Real>::infinity();
  if (tree.n <= 0 || !(r_max > 0.0)) return best;
  auto bound = [&](Index t) {
    const Real* box = tree.boxes + t * 2 * d;
    Real gap_sq = 0.0;
    for (Index j = 0; j < d; ++j) {
      const Real below = box[j] - p[j];
      const Real above = p[j] - box[d + j];
      const Real g = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
      gap_sq += g * g;
    }
    // Boxes of nodes without a usable radius are empty (lower above upper).
    if (!(box[0] <= box[d])) return std::numeric_limits<Real>::infinity();
    // A point in the box may lie in its balls, with ratios below 1.
    if (gap_sq == 0.0) return 0.0;
    // A ball fits in the box: its radius is at most half the box's
    // narrowest side.
    Real r_box = r_max;
    for (Index j = 0; j < d; ++j) {
      const Real half = 0.5 * (box[d + j] - box[j]) * (1.0 + 1e-9);
      r_box = half < r_box ? half : r_box;
    }
    const Real r = 1.0 + std::sqrt(gap_sq) / r_box;
    return r * r;
  };
  struct Range {
    Index t, begin, end;
    Real bound;
  };
  Range stack[128];
  int top = 0;
  stack[top++] = {0, 0, tree.n, bound(0)};
  while (top > 0) {
    const Range r = stack[--top];
    if (r.bound > best_ratio) continue;
    if (r.end - r.begin <= kLeafSize) {
      for (Index k = r.begin; k < r.end; ++k) {
        const Real rsq = fam.radius_sq(k);
        if (!(rsq > 0.0) || !std::isfinite(rsq)) continue;
        const Real ratio = fam.dist_sq(k, p) / rsq;
        if (ratio < best_ratio || (ratio == best_ratio && best >= 0 && rank[k] < rank[best])) {
          best_ratio = ratio;
          best = k;
        }
      }
      continue;
    }
    const Index mid = r.begin + (r.end - r.begin) / 2;
    Range lower{2 * r.t + 1, r.begin, mid, bound(2 * r.t + 1)};
    Range upper{2 * r.t + 2, mid, r.end, bound(2 * r.t + 2)};
    // The nearer half is taken first.
    if (upper.bound < lower.bound) {
      stack[top++] = lower;
      stack[top++] = upper;
    } else {
      stack[top++] = upper;
      stack[top++] = lower;
    }
  }
  return best;
}

// For every point i with covered[i] == 0: the nodal function (and its
// gradient) of nearest_relative()'s node in out (n_eval x width), grown[i]
// = 1 and, when range is not null, that node's f as the range (range and
// range + n_eval, the lower and upper bounds). Points without such a node
// keep what they have.
template <class Family>
void grow_uncovered(const Family& fam, const CoverTree& tree, const Int* rank, const Real* f,
                    Index n_eval, const Real* points, bool gradient, Index width, Real* out,
                    const int* covered, int* grown, Real* range) {
  const Index d = fam.dim();
  Real p[kMaxGuardDim];
  Real result[kMaxGuardDim + 1];
  for (Index i = 0; i < n_eval; ++i) {
    grown[i] = 0;
    if (covered[i]) continue;
    for (Index j = 0; j < d; ++j) p[j] = points[i + j * n_eval];
    const Index k = nearest_relative(fam, tree, rank, p);
    if (k < 0) continue;
    fam.nodal(k, p, gradient, result);
    for (Index c = 0; c < width; ++c) out[i + c * n_eval] = result[c];
    grown[i] = 1;
    if (range) range[i] = range[i + n_eval] = f[k];
  }
}

}  // namespace tavik::shared

#endif  // TAVIK_SHARED_GUARD_H
