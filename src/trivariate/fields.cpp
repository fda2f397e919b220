// Trivariate fit of many value fields on one set of nodes (see
// shared/fields.h): the system of node_fit.h with F right-hand sides
// rotated beside the triangle. The blend follows blend_value() and
// blend_gradient() of blend.h with one weight per node for all fields
// (fields.h).
#include "trivariate/fields.h"

#include <cmath>

#include "trivariate/node_fit.h"

namespace tavik::trivariate {

namespace {

// F values per node, their right-hand sides in FieldRows slots 0..9 (slot
// j - 1 beside column j); the equations' own entry 10 stays zero.
struct ManyFields {
  static constexpr bool kBatch = false;  // the fields' rotations in fold()'s order
  shared::FieldRows rhs;
  const Real* values;  // F x n
  Index center_node;

  Real value(Index) const { return 0.0; }

  // The weight least_squares_row() gave the row of neighbour m, times the
  // differences of the fields; zeros for its all-zero row.
  void entered(int target, const Node3& center, const Node3& other, Index m,
               Real fit_radius) const {
    const Real d =
        std::sqrt(squared_distance(other.x - center.x, other.y - center.y, other.z - center.z));
    if (d <= 0.0 || d >= fit_radius) {
      rhs.set_zero(target - 1);
      return;
    }
    const Real w = ((fit_radius - d) / fit_radius) / d;
    const Index nf = rhs.n_fields();
    rhs.set_difference(target - 1, values + (center_node - 1) * nf, values + (m - 1) * nf, w, m);
  }
  void cleared(int target) const { rhs.set_zero(target - 1); }
  void rotated(int first, int second, Rotation rot) const {
    if (!(rot.cos_rot == 1.0 && rot.sin_rot == 0.0)) {
      rhs.rotate(first, second, rot.cos_rot, rot.sin_rot);
    }
  }
};

}  // namespace

Int fit_node_fields(Index k, const Real* x, const Real* y, const Real* z, const Real* values,
                    Index n_fields, Index limit, Int n_fit, Int n_weight, Int n_cell,
                    const Int* cell_head, Int* node_next, const Real* corner,
                    const Real* extent, Real* radius_sq, Real* coef, Real* work,
                    shared::FieldTrace* trace) {
  const ManyFields sides{shared::FieldRows(n_fields, work, trace), values, k};
  Equations<ManyFields> eqs(sides);
  const FoldedNode folded = fold_node(k, x, y, z, sides, eqs, limit, n_fit, n_weight, n_cell,
                                      cell_head, node_next, corner, extent,
                                      SearchPath::kGathered);
  if (folded.radius_fixed) *radius_sq = folded.radius_sq;
  if (folded.status != kFitOk) return folded.status;
  const shared::FieldRows& rhs = sides.rhs;
  Real* u = work + row_length * rhs.stride();
  Real* sum = u + n_unknowns * rhs.stride();
  rhs.solve([&](Index i, Index j) { return eqs.entry(i, j); }, n_unknowns, 6,
            folded.mean_dist_sq, folded.mean_dist, u, sum, coef);
  return kFitOk;
}

}  // namespace tavik::trivariate
