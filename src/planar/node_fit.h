// The fit of one node of the planar interpolant, written once for one data
// field and for many.
//
// The neighbours, both radii, the five factors of every row and every plane
// rotation depend on the nodes alone; the data enter only through the
// right-hand sides. fit_node_with() runs that geometry and hands the
// right-hand sides to a policy Rhs:
//   static constexpr bool kFollowsRotations;
//                     whether the calls below after row_value() do anything
//   Real row_value(Int m, bool weighted, Real w);
//                     column 6 of the factor's row for the equation of
//                     neighbour m (weight w when weighted, else an all-zero
//                     row)
//   void entered(int slot, Int m, bool weighted, Real w);
//                     that equation enters slot `slot` (0..5) of the factor
//   void rotated(int first, int second, Rotation rot);
//                     slots `first` and `second` were rotated by rot (never
//                     called for the identity)
//   void cleared(int slot);  a damping row (zero right-hand side) enters slot
//   void solve(const Factor<Rhs>& tri, Real quad_scale, Real lin_scale, Real* coef);
//                     back substitution on the final triangle, then the
//                     unscaling; coef is the NodeFit's own coefficient array
// The equations of a batch are folded side by side (fold_equations());
// entered() and rotated() then come equation by equation, in the order
// folding the equations one after another would make them.
// One field keeps its right-hand side in column 6 of the factor and needs
// no more (SingleField); many fields rotate theirs beside it (fields.cpp).
//
// Work: candidates (40 node indices) and the 6 x 6 rows W, each row
// contiguous: rows 1..5 the triangle with the right-hand side in column 6,
// row 6 the incoming equation.
#ifndef TAVIK_PLANAR_NODE_FIT_H
#define TAVIK_PLANAR_NODE_FIT_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "planar/crowded.h"
#include "planar/fit.h"
#include "planar/grid.h"
#include "planar/neighbours.h"
#include "planar/rows.h"
#include "shared/rotation.h"

namespace tavik::planar {

constexpr int kUnknowns = 5;

// Triangular factor of one node's system with its incoming row.
template <class Rhs>
class Factor {
 public:
  explicit Factor(Rhs& rhs) : rhs_(rhs) {}

  // The slot (0-based row of W) equation number r (1-based) enters.
  static int slot_of(Int r) { return (r <= kUnknowns) ? static_cast<int>(r) - 1 : kUnknowns; }

  // Folds row (6 entries) in as equation number r (1-based): rows 1..5 fill
  // the triangle, later ones go through row 6. The order of operations that
  // fold_equations() keeps.
  void fold_equation(Int r, const Real* row) {
    const int target = slot_of(r) + 1;
    for (int e = 0; e < kRowLength; ++e) w_[target - 1][e] = row[e];
    annihilate(target, 1, target <= kUnknowns ? target - 1 : kUnknowns);
  }

  // Folds in equations first..last (rows[r - first] holds equation r),
  // giving each row and each diagonal row the rotations fold_equation()
  // one equation after another gives them, in the same order: equation r
  // meets diagonal row j at step r + j, so that up to five rotations that
  // share no row run side by side. With `record`, record[r - first][j - 1]
  // receives the rotation of equation r against diagonal row j.
  void fold_equations(Int first, Int last, Real (*rows)[kRowLength],
                      Rotation (*record)[kUnknowns] = nullptr) {
    for (Int r = first; r <= last && r <= kUnknowns; ++r) {
      for (int e = 0; e < kRowLength; ++e) w_[r - 1][e] = rows[r - first][e];
    }
    // The rotations of one step share no row; they run by diagonal row,
    // whose fixed lengths let the loops unroll.
    for (Int t = first + 1; t <= last + kUnknowns; ++t) {
#pragma GCC unroll 5
      for (int j = 1; j <= kUnknowns; ++j) {
        const Int r = t - j;
        if (r < first || r > last) continue;
        if (r <= kUnknowns && j >= r) continue;  // a diagonal row meets only those above it
        Real* incoming = r <= kUnknowns ? w_[r - 1] : rows[r - first];
        Real* pivot = w_[j - 1];
        const Rotation rot = givens(pivot[j - 1], incoming[j - 1]);
        rotate_by_pairs(kRowLength - j, rot, pivot + j, incoming + j);
        if (record) record[r - first][j - 1] = rot;
      }
    }
  }

  // Folds in the damping row with 1 in column c (1..3).
  void fold_damping(int c) {
    for (int e = 0; e < kRowLength; ++e) w_[kUnknowns][e] = 0.0;
    w_[kUnknowns][c - 1] = 1.0;
    rhs_.cleared(kUnknowns);
    annihilate(kUnknowns + 1, c, kUnknowns);
  }

  // dmin x fit_radius >= tol, dmin the smallest |diagonal entry|. A NaN
  // diagonal entry or product fails.
  bool well_conditioned(Real fit_radius) const {
    Real dmin = std::fabs(w_[0][0]);
    for (int i = 0; i < kUnknowns; ++i) {
      const Real d = std::fabs(w_[i][i]);
      if (std::isnan(d)) return false;
      if (d < dmin) dmin = d;
    }
    return dmin * fit_radius >= kCondTol;
  }

  // Entry (i, j) of W, 1-based.
  Real entry(Index i, Index j) const { return w_[i - 1][j - 1]; }

 private:
  // rotate() two entries at a time: each entry takes the same operations
  // in the same order, so the same bits.
  static void rotate_by_pairs(int n_elem, Rotation rot, Real* first_vec, Real* second_vec) {
    using Pair = double __attribute__((vector_size(16)));
    const Real c = rot.cos_rot;
    const Real s = rot.sin_rot;
    if (c == 1.0 && s == 0.0) return;
    const Pair cc = {c, c};
    const Pair ss = {s, s};
    int i = 0;
    for (; i + 2 <= n_elem; i += 2) {
      Pair p, q;
      std::memcpy(&p, first_vec + i, sizeof p);
      std::memcpy(&q, second_vec + i, sizeof q);
      const Pair p_new = cc * p + ss * q;
      const Pair q_new = cc * q - ss * p;
      std::memcpy(first_vec + i, &p_new, sizeof p_new);
      std::memcpy(second_vec + i, &q_new, sizeof q_new);
    }
    for (; i < n_elem; ++i) {
      const Real p = first_vec[i];
      const Real q = second_vec[i];
      first_vec[i] = c * p + s * q;
      second_vec[i] = c * q - s * p;
    }
  }

  // Rotates row `target` against the diagonal rows first..last, zeroing its
  // entries first..last (the recovery values stay in their places).
  void annihilate(int target, int first, int last) {
    Real* incoming = w_[target - 1];
    for (int j = first; j <= last; ++j) {
      Real* pivot = w_[j - 1];
      const Rotation rot = givens(pivot[j - 1], incoming[j - 1]);
      rotate(kRowLength - j, rot, pivot + j, incoming + j);
      if (!(rot.cos_rot == 1.0 && rot.sin_rot == 0.0)) rhs_.rotated(j - 1, target - 1, rot);
    }
  }

  Real w_[kUnknowns + 1][kRowLength] = {};
  Rhs& rhs_;
};

// One data field: its right-hand side is column 6 of the factor.
struct SingleField {
  static constexpr bool kFollowsRotations = false;
  const Real* f;
  Real center_f;

  Real row_value(Int m, bool weighted, Real w) const {
    return weighted ? (f[m - 1] - center_f) * w : 0.0;
  }
  void entered(int, Int, bool, Real) const {}
  void rotated(int, int, Rotation) const {}
  void cleared(int) const {}
  // Back substitution for the scaled unknowns u_1..u_5, then the unscaling.
  void solve(const Factor<SingleField>& tri, Real quad_scale, Real lin_scale,
             Real* coef) const {
    Real u[kUnknowns];
    for (int i = kUnknowns; i >= 1; --i) {
      Real sum = 0.0;
      for (int j = i + 1; j <= kUnknowns; ++j) sum += tri.entry(i, j) * u[j - 1];
      u[i - 1] = (tri.entry(i, kRowLength) - sum) / tri.entry(i, i);
    }
    coef[0] = u[0] / quad_scale;
    coef[1] = u[1] / quad_scale;
    coef[2] = u[2] / quad_scale;
    coef[3] = u[3] / lin_scale;
    coef[4] = u[4] / lin_scale;
  }
};

inline void toggle_mark(Int* node_next, Int node) {
  node_next[node - 1] = -node_next[node - 1];
}

// A node's fit after the collection of its neighbours.
struct Collected {
  NodeFit out;                           // radii and reach; status on a duplicate
  Int candidates[kCandidateCap] = {};
  Int marked = 0;  // candidates[0..marked) (and the node) are marked by the searches
  Int candidate_count = 0;
  Int equation_count = 0;
  Real fit_radius = 0.0;
  Real mean_dist_sq = 0.0;
  Real mean_dist = 0.0;
  Real last_dist_sq = 0.0;
  bool ended = false;  // the collection stopped before the neighbour limit
};

// Collection of node k's neighbours through search(), nearest first, until
// both radii are fixed. Radii are fixed only where the squared distance is
// not tied with the previous one. False on a duplicate node (c.out.status
// says so).
template <class Search>
bool collect(Int k, Int limit, Int n_fit, Int n_weight, Int* node_next, Search& search,
             Collected& c) {
  NodeFit& out = c.out;
  const Int n_most = (n_fit > n_weight) ? n_fit : n_weight;
  toggle_mark(node_next, k);
  Real rho = 0.0;
  Real fit_radius = 0.0;
  Real s = 0.0;
  Real prev_d2 = 0.0;
  Real last_dist_sq = 0.0;
  Int candidate_count = limit;
  Int equation_count = 0;
  Real mean_dist_sq = 0.0;
  bool ended = false;

  for (Int p = 1; p <= limit; ++p) {
    const Nearest nb = search();
    const Real d2 = nb.dist_sq;
    if (nb.node != 0) {
      c.candidates[p - 1] = nb.node;
      c.marked = p;
    }
    if (d2 == 0.0) {
      out.status = kFitDuplicate;
      return false;
    }
    last_dist_sq = d2;
    if (d2 > out.reach_sq) out.reach_sq = d2;
    const bool tie = (d2 - prev_d2) / d2 < kTieTol;
    prev_d2 = d2;
    if (!tie) {
      if (rho == 0.0 && p > n_weight) rho = d2;
      if (fit_radius == 0.0 && p > n_fit) {
        fit_radius = std::sqrt(d2);
        equation_count = p - 1;
        mean_dist_sq = s / static_cast<Real>(p - 1);
      } else if (p > n_most) {
        candidate_count = p;
        ended = true;
        break;
      }
    }
    s = s + d2;
  }
  if (!ended) {
    candidate_count = limit;
    if (rho == 0.0) rho = kRadiusGrowth * last_dist_sq;
    if (fit_radius == 0.0) {
      fit_radius = std::sqrt(kRadiusGrowth * last_dist_sq);
      equation_count = limit;
      mean_dist_sq = s / static_cast<Real>(limit);
    }
  }
  out.radius_fixed = true;
  out.radius_sq = rho;
  out.mean_dist_sq = mean_dist_sq;
  c.fit_radius = fit_radius;
  c.mean_dist_sq = mean_dist_sq;
  c.mean_dist = std::sqrt(mean_dist_sq);
  c.last_dist_sq = last_dist_sq;
  c.candidate_count = candidate_count;
  c.equation_count = equation_count;
  c.ended = ended;
  return true;
}

// Clears the marks the collection of node k set.
inline void clear_marks(Int k, const Collected& c, Int* node_next) {
  toggle_mark(node_next, k);
  for (Int p = 1; p <= c.marked; ++p) toggle_mark(node_next, c.candidates[p - 1]);
}

// Equation r (1-based) of the collected node k into row (6 entries), with
// its weight (when `weighted`).
template <class Rhs>
void equation_row(Int k, const Real* x, const Real* y, const Collected& c, Int r, Rhs& rhs,
                  Real* row, bool& weighted, Real& w) {
  const Int m = c.candidates[r - 1];
  weighted = least_squares_factors(x[k - 1], y[k - 1], x[m - 1], y[m - 1], c.mean_dist,
                                   c.mean_dist_sq, c.fit_radius, row, w);
  row[kRowLength - 1] = rhs.row_value(m, weighted, w);
}

// equation_row() for equations r and r + 1 side by side: the divisions of
// the two in the two halves of one vector operation, each entry formed by
// the same operations in the same order, so the same bits.
template <class Rhs>
void equation_row_pair(Int k, const Real* x, const Real* y, const Collected& c, Int r, Rhs& rhs,
                       Real (*row)[kRowLength], bool* weighted, Real* w) {
  using Pair = double __attribute__((vector_size(16)));
  const Int ma = c.candidates[r - 1];
  const Int mb = c.candidates[r];
  const Pair dx = {x[ma - 1] - x[k - 1], x[mb - 1] - x[k - 1]};
  const Pair dy = {y[ma - 1] - y[k - 1], y[mb - 1] - y[k - 1]};
  const Pair d2 = dx * dx + dy * dy;
  const Pair d = {std::sqrt(d2[0]), std::sqrt(d2[1])};
  const Real fit_radius = c.fit_radius;
  const Pair radius = {fit_radius, fit_radius};
  const Pair quad = {c.mean_dist_sq, c.mean_dist_sq};
  const Pair lin = {c.mean_dist, c.mean_dist};
  // A lane at the centre or at or beyond the fit radius divides by 0 or
  // gives a weight of 0 or less; its row is zeroed below.
  const Pair wt = ((radius - d) / radius) / d;
  const Pair f0 = dx * dx * wt / quad;
  const Pair f1 = dx * dy * wt / quad;
  const Pair f2 = dy * dy * wt / quad;
  const Pair f3 = dx * wt / lin;
  const Pair f4 = dy * wt / lin;
  for (int h = 0; h < 2; ++h) {
    weighted[h] = !(d[h] <= 0.0 || d[h] >= fit_radius);
    Real* out = row[h];
    if (weighted[h]) {
      out[0] = f0[h];
      out[1] = f1[h];
      out[2] = f2[h];
      out[3] = f3[h];
      out[4] = f4[h];
      w[h] = wt[h];
    } else {
      for (int e = 0; e < kRowLength - 1; ++e) out[e] = 0.0;
    }
    out[kRowLength - 1] = rhs.row_value(h == 0 ? ma : mb, weighted[h], w[h]);
  }
}

// The rest of the fit of a collected node whose factor holds its first
// `folded` equations: the equations, with extension of the fit radius
// while the triangle is ill-conditioned and more neighbours may still be
// taken in, then the solve. On kFitOk the marks of the node and its
// candidates are cleared when `clear` is set.
template <class Rhs, class Search>
NodeFit finish(Int k, const Real* x, const Real* y, Int limit, Collected& c, Factor<Rhs>& factor,
               Int folded, Search& search, Rhs& rhs, Int* node_next, bool clear) {
  NodeFit& out = c.out;
  Int& equation_count = c.equation_count;
  Int& candidate_count = c.candidate_count;
  Real& fit_radius = c.fit_radius;
  Real& last_dist_sq = c.last_dist_sq;
  auto record = [&](Int status) {
    out.status = status;
    out.fit_radius = fit_radius;
    out.equation_count = equation_count;
    out.candidate_count = candidate_count;
    return out;
  };

  for (;;) {
    if (equation_count > folded) {
      const Int first = folded + 1;
      Real rows[kCandidateCap][kRowLength];
      bool weighted[kCandidateCap];
      Real weight[kCandidateCap];
      Int next = first;
      for (; next < equation_count; next += 2) {
        const Int at = next - first;
        equation_row_pair(k, x, y, c, next, rhs, rows + at, weighted + at, weight + at);
      }
      if (next == equation_count) {
        const Int at = next - first;
        equation_row(k, x, y, c, next, rhs, rows[at], weighted[at], weight[at]);
      }
      if constexpr (Rhs::kFollowsRotations) {
        Rotation rotations[kCandidateCap][kUnknowns];
        factor.fold_equations(first, equation_count, rows, rotations);
        for (Int r = first; r <= equation_count; ++r) {
          const int slot = Factor<Rhs>::slot_of(r);
          rhs.entered(slot, c.candidates[r - 1], weighted[r - first], weight[r - first]);
          const int last = slot < kUnknowns ? slot : kUnknowns;
          for (int j = 1; j <= last; ++j) {
            const Rotation rot = rotations[r - first][j - 1];
            if (!(rot.cos_rot == 1.0 && rot.sin_rot == 0.0)) rhs.rotated(j - 1, slot, rot);
          }
        }
      } else {
        factor.fold_equations(first, equation_count, rows);
      }
    }
    folded = equation_count;

    const bool passed = factor.well_conditioned(fit_radius);
    if (equation_count == limit) {
      for (int col = 1; col <= 3; ++col) factor.fold_damping(col);
      out.damped = true;
      if (!factor.well_conditioned(fit_radius)) return record(kFitIllConditioned);
      break;
    }
    if (passed) break;

    // Extension: move the fit radius past the next candidate that is not
    // tied with the previous one.
    for (;;) {
      const Real old = last_dist_sq;
      ++equation_count;
      if (equation_count == limit) {
        fit_radius = std::sqrt(kRadiusGrowth * old);
        break;
      }
      if (equation_count == candidate_count) {
        const Nearest nb = search();
        if (nb.node == 0) return record(kFitDuplicate);
        ++candidate_count;
        c.candidates[candidate_count - 1] = nb.node;
        c.marked = candidate_count;
        last_dist_sq = nb.dist_sq;
        if (last_dist_sq > out.reach_sq) out.reach_sq = last_dist_sq;
      } else {
        const Int m = c.candidates[equation_count];
        const Real dx = x[m - 1] - x[k - 1];
        const Real dy = y[m - 1] - y[k - 1];
        last_dist_sq = dx * dx + dy * dy;
      }
      if ((last_dist_sq - old) / last_dist_sq < kTieTol) continue;
      fit_radius = std::sqrt(last_dist_sq);
      break;
    }
  }

  rhs.solve(factor, c.mean_dist_sq, c.mean_dist, out.coef);
  if (clear) clear_marks(k, c, node_next);
  return record(kFitOk);
}

// The searches of one node: the crowded cell's finer grid while it can
// answer, then the gathered stream (or, on kCellByCell, the plain search).
class NodeSearch {
 public:
  // Most nodes need a few calls beyond both counts (ties); the stream copes
  // with more.
  NodeSearch(Int k, const Real* x, const Real* y, Int limit, Int n_fit, Int n_weight, Int n_cell,
             const Int* cell_head, Int* node_next, const GridFrame& grid, SearchPath path,
             const CrowdedCell* crowded)
      : path_(path), plain_(x[k - 1], y[k - 1], x, y, n_cell, cell_head, node_next, grid),
        stream_(plain_, wanted(limit, n_fit, n_weight)),
        crowd_(path == SearchPath::kGathered ? crowded : nullptr, x[k - 1], y[k - 1], x, y,
               node_next, n_cell, grid, wanted(limit, n_fit, n_weight)) {}

  Nearest operator()() {
    if (path_ == SearchPath::kGathered) {
      Nearest nb;
      if (!crowd_.given_up() && crowd_.next(nb)) return nb;
      return stream_.next();
    }
    return plain_.search();
  }

 private:
  static Index wanted(Int limit, Int n_fit, Int n_weight) {
    return std::min<Index>(std::max(n_fit, n_weight) + 8, limit);
  }

  SearchPath path_;
  PlanarSpace plain_;  // its search() is nearest_unmarked() from the node
  NeighbourStream stream_;
  CrowdedNeighbours crowd_;
};

// fit_node() with the right-hand sides kept by rhs (see above); coef of the
// result is what rhs.solve() writes there.
template <class Rhs>
NodeFit fit_node_with(Int k, const Real* x, const Real* y, Int limit, Int n_fit, Int n_weight,
                      Int n_cell, const Int* cell_head, Int* node_next, const GridFrame& grid,
                      SearchPath path, const CrowdedCell* crowded, Rhs& rhs) {
  NodeSearch search(k, x, y, limit, n_fit, n_weight, n_cell, cell_head, node_next, grid, path,
                    crowded);
  Collected c;
  if (!collect(k, limit, n_fit, n_weight, node_next, search, c)) return c.out;
  Factor<Rhs> factor(rhs);
  return finish(k, x, y, limit, c, factor, 0, search, rhs, node_next, true);
}

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_NODE_FIT_H
