// Private .Call entry points of the trivariate family for many value fields
// (rapi/fields_calls.h describes their lists).
#include "trivariate/fields.h"
#include "rapi/fields_calls.h"
#include "rapi/fields_routines.h"

namespace tavik::trivariate {

namespace {

namespace shared = tavik::shared;

// Fits and evaluates many value fields over one prepared set of nodes in three dimensions. Both
// entry points read the geometry from the prepared list and pass a callback to a shared driver,
// while the field values, and for evaluation the coefficients, arrive as separate arguments. With
// n nodes the coordinates are stored column by column, so x, y and z start at offsets 0, n and 2n.
constexpr shared::Layout kLayout{3, 9, false};

}  // namespace

}  // namespace tavik::trivariate

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

SEXP tavik_trivariate_fit_fields(SEXP prepared, SEXP values, SEXP n_fit_arg, SEXP n_weight_arg,
                                 SEXP first_arg, SEXP last_arg, SEXP keep_trace) {
  using namespace tavik::trivariate;
  // The final false leaves f unread, so nothing below may use fit.f.
  const shared::PreparedFit fit = shared::read_unfitted(prepared, kLayout, true, false);
  const Index n = fit.n;
  const Int n_cell = static_cast<Int>(fit.n_cell);
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  // A node has at most n - 1 neighbours. With 9 nodes the limit is at most 8, below the minimum
  // n_fit of 9, so usable is false for fewer than 10 nodes.
  const Index limit = std::min<Index>(n - 1, max_candidates);
  const bool usable = n_weight >= 1 && n_fit >= 9 && std::max(n_fit, n_weight) <= limit &&
                      cell_count_ok(n_cell);
  const Index n_fields = shared::field_count(values, n);
  // Allocated here, outside the callback, because R_alloc can raise an R error, which must not
  // jump over C++ frames. The calls of the callback share this one buffer, so they must not
  // overlap.
  Real* work = reinterpret_cast<Real*>(R_alloc(22 * shared::FieldRows::padded(n_fields), sizeof(Real)));
  return shared::fit_fields_call(
      prepared, fit, values, first_arg, last_arg, keep_trace,
      shared::trace_bound(limit, 9, 6), kLayout, usable,
      [&](Int k, const Int* head, Int* links, const Real* vals, Index nf, Real* rsq, Real* coef,
          shared::FieldTrace* trace) {
        return fit_node_fields(k, fit.nodes, fit.nodes + n, fit.nodes + 2 * n, vals, nf, limit,
                               n_fit, n_weight, n_cell, head, links, fit.grid_min, fit.cell_size,
                               rsq, coef, work, trace);
      });
}

SEXP tavik_trivariate_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                      SEXP gradient) {
  return shared::evaluate_fields_call(
      prepared, values, coef, points, gradient, tavik::trivariate::kLayout,
      [](const shared::PreparedFit& fit, const Real* vals, const Real* cf, Index nf, Index n_eval,
         Real* out, Real* scratch) {
        const Index n = fit.n;
        // Nodes, radii, rank and cell geometry come from the fit, but vals and cf take the place
        // of its own f and coef.
        return tavik::trivariate::TrivariateFields{
            n,  {fit.nodes, fit.nodes + n, fit.nodes + 2 * n}, fit.radius_sq, fit.n_cell,
            fit.grid_min, fit.cell_size, fit.radius_max, fit.rank, vals, cf, nf, n_eval, out,
            scratch};
      });
}
