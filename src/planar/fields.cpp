// Planar fit and evaluation of many value fields on one set of nodes (see
// shared/fields.h). The node fit follows fit_node() of fit.cpp step for
// step: the same neighbours, radii, rows and rotations, with F right-hand
// sides rotated beside the triangle; the blend follows blend_value() and
// blend_gradient() of blend.h with one weight per node for all fields.
#include "planar/fields.h"

#include <algorithm>
#include <cstring>
#include "planar/blend.h"
#include "planar/fit.h"
#include "planar/grid.h"
#include "planar/neighbours.h"
#include "shared/rotation.h"
#include "planar/rows.h"

namespace tavik::planar {

namespace {

constexpr int kUnknowns = 5;

// The weight least_squares_row() gives a neighbour; false for its all-zero row.
inline bool row_weight(Real cx, Real cy, Real ox, Real oy, Real fit_radius, Real& w) {
  const Real dx = ox - cx;
  const Real dy = oy - cy;
  const Real d = std::sqrt(dx * dx + dy * dy);
  if (d <= 0.0 || d >= fit_radius) return false;
  w = ((fit_radius - d) / fit_radius) / d;
  return true;
}

// The factor of fit.cpp with a right-hand side per field in each row.
class FieldFactor {
 public:
  explicit FieldFactor(const shared::FieldRows& rhs) : rhs_(rhs) {}

  void fold_equation(Int r, const Real* row) {
    const int target = (r <= kUnknowns) ? static_cast<int>(r) : kUnknowns + 1;
    for (int e = 0; e < kRowLength; ++e) w_[target - 1][e] = row[e];
    annihilate(target, 1, target <= kUnknowns ? target - 1 : kUnknowns);
  }
  static int slot_of(Int r) { return (r <= kUnknowns) ? static_cast<int>(r) - 1 : kUnknowns; }

  void fold_damping(int c) {
    for (int e = 0; e < kRowLength; ++e) w_[kUnknowns][e] = 0.0;
    w_[kUnknowns][c - 1] = 1.0;
    rhs_.set_zero(kUnknowns);
    annihilate(kUnknowns + 1, c, kUnknowns);
  }

  bool well_conditioned(Real fit_radius) const {
    Real dmin = std::fabs(w_[0][0]);
    for (int i = 0; i < kUnknowns; ++i) {
      const Real d = std::fabs(w_[i][i]);
      if (std::isnan(d)) return false;
      if (d < dmin) dmin = d;
    }
    return dmin * fit_radius >= kCondTol;
  }

  Real entry(Index i, Index j) const { return w_[i - 1][j - 1]; }

 private:
  void annihilate(int target, int first, int last) {
    Real* incoming = w_[target - 1];
    for (int j = first; j <= last; ++j) {
      Real* pivot = w_[j - 1];
      const Rotation rot = givens(pivot[j - 1], incoming[j - 1]);
      rotate(kRowLength - j, rot, pivot + j, incoming + j);
      if (!(rot.cos_rot == 1.0 && rot.sin_rot == 0.0)) {
        rhs_.rotate(j - 1, target - 1, rot.cos_rot, rot.sin_rot);
      }
    }
  }

  Real w_[kUnknowns + 1][kRowLength] = {};
  shared::FieldRows rhs_;
};

inline Real dist_sq(const Real* x, const Real* y, Index a, Index b) {
  const Real dx = x[b] - x[a];
  const Real dy = y[b] - y[a];
  return dx * dx + dy * dy;
}

inline void toggle_mark(Int* node_next, Int node) { node_next[node - 1] = -node_next[node - 1]; }

}  // namespace

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x 5) on kFitOk. work holds 16 x FieldRows::padded(F) reals.
Int fit_node_fields(Int k, const Real* x, const Real* y, const Real* values, Index n_fields,
                    Int limit, Int n_fit, Int n_weight, Int n_cell, const Int* cell_head,
                    Int* node_next, const GridFrame& grid, Real* radius_sq, Real* coef,
                    Real* work, shared::FieldTrace* trace) {
  const Real xk = x[k - 1], yk = y[k - 1];
  const Real* fk = values + (k - 1) * n_fields;
  const Int n_most = (n_fit > n_weight) ? n_fit : n_weight;
  Int candidates[kCandidateCap] = {};
  const Index wanted = std::min<Index>(n_most + 8, limit);
  NeighbourStream stream(xk, yk, x, y, n_cell, cell_head, node_next, grid, wanted);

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
    const Nearest nb = stream.next();
    const Real d2 = nb.dist_sq;
    if (d2 == 0.0) return kFitDuplicate;
    candidates[p - 1] = nb.node;
    last_dist_sq = d2;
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
  *radius_sq = rho;
  const Real mean_dist = std::sqrt(mean_dist_sq);

  const shared::FieldRows rhs(n_fields, work, trace);
  FieldFactor factor(rhs);
  Int folded = 0;
  for (;;) {
    for (Int r = folded + 1; r <= equation_count; ++r) {
      const Int m = candidates[r - 1];
      Real row[kRowLength];
      least_squares_row(xk, yk, 0.0, x[m - 1], y[m - 1], 0.0, mean_dist, mean_dist_sq,
                        fit_radius, row);
      Real w = 0.0;
      const int slot = FieldFactor::slot_of(r);
      if (row_weight(xk, yk, x[m - 1], y[m - 1], fit_radius, w)) {
        rhs.set_difference(slot, fk, values + (m - 1) * n_fields, w, m);
      } else {
        rhs.set_zero(slot);
      }
      factor.fold_equation(r, row);
    }
    folded = equation_count;

    const bool passed = factor.well_conditioned(fit_radius);
    if (equation_count == limit) {
      for (int col = 1; col <= 3; ++col) factor.fold_damping(col);
      if (!factor.well_conditioned(fit_radius)) return kFitIllConditioned;
      break;
    }
    if (passed) break;

    for (;;) {
      const Real old = last_dist_sq;
      ++equation_count;
      if (equation_count == limit) {
        fit_radius = std::sqrt(kRadiusGrowth * old);
        break;
      }
      if (equation_count == candidate_count) {
        const Nearest nb = stream.next();
        if (nb.node == 0) return kFitDuplicate;
        ++candidate_count;
        candidates[candidate_count - 1] = nb.node;
        last_dist_sq = nb.dist_sq;
      } else {
        last_dist_sq = dist_sq(x, y, k - 1, candidates[equation_count] - 1);
      }
      if ((last_dist_sq - old) / last_dist_sq < kTieTol) continue;
      fit_radius = std::sqrt(last_dist_sq);
      break;
    }
  }

  Real* u = work + (kUnknowns + 1) * rhs.stride();
  Real* sum = u + kUnknowns * rhs.stride();
  rhs.solve([&](Index i, Index j) { return factor.entry(i, j); }, kUnknowns, 3, mean_dist_sq,
            mean_dist, u, sum, coef);

  toggle_mark(node_next, k);
  for (Int p = 1; p <= candidate_count; ++p) toggle_mark(node_next, candidates[p - 1]);
  return kFitOk;
}

// Four doubles operated on element by element; loaded and stored through
// memcpy, never returned from a function (their passing would depend on the
// vector unit).
using Quad = double __attribute__((vector_size(32)));

// (Not under the sanitizers: their runtimes start after the resolvers run.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void add_nodal_values(Index nf, const Real* fm, const Real* cm, Real dx, Real dy, Real w,
                      Real* swq) {
  const Real dxx = dx * dx, dyy = dy * dy;
  Index f = 0;
  for (; f + 4 <= nf; f += 4) {
    Quad fv, c1, c2, c3, c4, c5, acc;
    std::memcpy(&fv, fm + f, sizeof fv);
    std::memcpy(&c1, cm + f, sizeof c1);
    std::memcpy(&c2, cm + nf + f, sizeof c2);
    std::memcpy(&c3, cm + 2 * nf + f, sizeof c3);
    std::memcpy(&c4, cm + 3 * nf + f, sizeof c4);
    std::memcpy(&c5, cm + 4 * nf + f, sizeof c5);
    std::memcpy(&acc, swq + f, sizeof acc);
    const Quad q = fv + c1 * dxx + c2 * dx * dy + c3 * dyy + c4 * dx + c5 * dy;
    acc = acc + w * q;
    std::memcpy(swq + f, &acc, sizeof acc);
  }
  for (; f < nf; ++f) {
    const Real q = fm[f] + cm[f] * dxx + cm[nf + f] * dx * dy + cm[2 * nf + f] * dyy +
                   cm[3 * nf + f] * dx + cm[4 * nf + f] * dy;
    swq[f] += w * q;
  }
}

}  // namespace tavik::planar
