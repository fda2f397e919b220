// Planar fit and evaluation of many value fields on one set of nodes (see
// shared/fields.h). The node fit is fit_node_with() of node_fit.h, the one
// fit_node() runs, with F right-hand sides rotated beside the triangle; the
// blend follows blend_value() and blend_gradient() of blend.h with one
// weight per node for all fields.
#include "planar/fields.h"

#include <cstring>

#include "planar/node_fit.h"

namespace tavik::planar {

namespace {

// The right-hand sides of many fields, rotated beside the factor.
struct ManyFields {
  static constexpr bool kFollowsRotations = true;
  const shared::FieldRows& rows;
  const Real* values;  // F x n
  const Real* center;  // the fields at the node being fitted
  Real* u;             // back substitution scratch
  Real* sum;
  Real* coef;          // F x 5 of the node

  Real row_value(Int, bool, Real) const { return 0.0; }
  void entered(int slot, Int m, bool weighted, Real w) const {
    if (weighted) {
      rows.set_difference(slot, center, values + (m - 1) * rows.n_fields(), w, m);
    } else {
      rows.set_zero(slot);
    }
  }
  void rotated(int first, int second, Rotation rot) const {
    rows.rotate(first, second, rot.cos_rot, rot.sin_rot);
  }
  void cleared(int slot) const { rows.set_zero(slot); }
  void solve(const Factor<ManyFields>& tri, Real quad_scale, Real lin_scale, Real*) const {
    rows.solve([&](Index i, Index j) { return tri.entry(i, j); }, kUnknowns, 3, quad_scale,
               lin_scale, u, sum, coef);
  }
};

}  // namespace

// Node k of fit_node() for F fields (values F x n): radius_sq and coef
// (F x 5) on kFitOk. work holds 16 x FieldRows::padded(F) reals.
Int fit_node_fields(Int k, const Real* x, const Real* y, const Real* values, Index n_fields,
                    Int limit, Int n_fit, Int n_weight, Int n_cell, const Int* cell_head,
                    Int* node_next, const GridFrame& grid, Real* radius_sq, Real* coef,
                    Real* work, shared::FieldTrace* trace, const CrowdedCell* crowded) {
  const shared::FieldRows rows(n_fields, work, trace);
  Real* u = work + (kUnknowns + 1) * rows.stride();
  ManyFields rhs{rows, values, values + (k - 1) * n_fields, u, u + kUnknowns * rows.stride(),
                 coef};
  const NodeFit node = fit_node_with(k, x, y, limit, n_fit, n_weight, n_cell, cell_head,
                                     node_next, grid, SearchPath::kGathered, crowded, rhs);
  if (node.radius_fixed) *radius_sq = node.radius_sq;
  return node.status;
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
