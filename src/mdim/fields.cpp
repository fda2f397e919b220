// m-dimensional fit of many value fields on one set of nodes (see
// shared/fields.h): the system of node_fit.h with F right-hand sides
// rotated beside the triangle. The blend follows blend_value() and
// blend_gradient() of blend.h with one weight per node for all fields
// (fields.h).
#include "mdim/fields.h"

#include <cmath>

#include "mdim/node_fit.h"

namespace tavik::mdim {

namespace {

// F values per node, their right-hand sides in FieldRows slots 0..row_len-1
// (slot q - 1 beside column q). The equations' own right-hand side, which
// write_row() reads from the first F values, is not used.
struct ManyFields {
  static constexpr bool kBatch = false;  // the fields' rotations in add_equation()'s order
  const Real* f;  // F x n
  shared::FieldRows rhs;
  Int n_dim;
  const Real* x;

  // The weight write_row() gave the row of neighbour `other`, times the
  // differences of the fields; zeros for its all-zero row.
  void entered(Index q, Int center, Int other, Real fit_radius) const {
    const ColMajor1<const Real> xs(x, n_dim);
    Real sum = 0.0;
    for (Index j = 1; j <= n_dim; ++j) {
      const Real d = xs(j, other) - xs(j, center);
      sum += d * d;
    }
    const Real dist = std::sqrt(sum);
    if (!(dist > 0.0) || !(dist < fit_radius)) {
      rhs.set_zero(q - 1);
      return;
    }
    const Real w = ((fit_radius - dist) / fit_radius) / dist;
    const Index nf = rhs.n_fields();
    rhs.set_difference(q - 1, f + (center - 1) * nf, f + (other - 1) * nf, w, other);
  }
  void cleared(Index q) const { rhs.set_zero(q - 1); }
  void rotated(Index j, Index q, Rotation rot) const {
    if (!(rot.cos_rot == 1.0 || rot.sin_rot == 0.0)) {
      rhs.rotate(j - 1, q - 1, rot.cos_rot, rot.sin_rot);
    }
  }
};

}  // namespace

Int fit_node_fields(Int k, Int n_dim, Int n_nodes, const Real* x, const Real* values,
                    Index n_fields, Int n_fit, Int n_weight, Int n_cell, Index limit,
                    Index row_len, const FitArrays& a, Real* radius_sq, Real* coef, Real* work,
                    shared::FieldTrace* trace) {
  const ManyFields sides{values, shared::FieldRows(n_fields, work, trace), n_dim, x};
  NodeSystem<ManyFields> system(n_dim, x, sides, row_len, a.work_rows);
  // The many-field fit hands no search_work back: it is not settled.
  const FoldedNode folded = fold_node(k, n_dim, n_nodes, x, n_fit, n_weight, n_cell, limit,
                                      row_len, a, system, SearchPath::kGathered, false);
  if (folded.radius_fixed) *radius_sq = folded.radius_sq;
  if (folded.status != kFitOk) return folded.status;
  const Index nq = row_len - 1;
  const Index mm = nq - n_dim;
  const shared::FieldRows& rhs = sides.rhs;
  Real* u = work + row_len * rhs.stride();
  Real* scratch = u + nq * rhs.stride();
  rhs.solve([&](Index i, Index j) { return system.entry(i, j); }, nq, mm, folded.mean_dist_sq,
            folded.mean_dist, u, scratch, coef);
  return kFitOk;
}

}  // namespace tavik::mdim
