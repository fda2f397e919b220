// Private .Call entry points of the mdim family for many value fields
// (rapi/fields_calls.h describes their lists).
#include "mdim/fields.h"
#include "rapi/fields_calls.h"
#include "rapi/fields_routines.h"
#include "rapi/mdim_layout.h"

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;
namespace mdim = tavik::mdim;

// Fits a range of nodes for all the value columns at once. The scalars, the bounds and the work
// space are settled here, then the shared driver calls the lambda with one node number k at a
// time. The values come from the separate argument, not from the prepared list.
SEXP tavik_mdim_fit_fields(SEXP prepared, SEXP values, SEXP n_fit_arg, SEXP n_weight_arg,
                           SEXP first_arg, SEXP last_arg, SEXP keep_trace) {
  const Index d = mdim::prepared_dim(prepared);
  const shared::PreparedFit fit = shared::read_unfitted(prepared, mdim::layout_of(d), true, false);
  const Index n = fit.n;
  const Real* nodes = fit.nodes;
  // The grid arrays are only read.
  Real* gmin = const_cast<Real*>(fit.grid_min);
  Real* size = const_cast<Real*>(fit.cell_size);
  const Int n_cell = static_cast<Int>(fit.n_cell);
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  const Index row_len = mdim::row_length(d);
  // A node has at most n - 1 others to draw on, so with 8 nodes the limit is 7 at most, however
  // large the candidate capacity is.
  const Index limit = std::min<Index>(n - 1, mdim::candidate_capacity);
  const bool usable = n_fit >= row_len - 1 && std::max(n_fit, n_weight) <= limit &&
                      n_weight >= 1 && n_cell >= 1;
  const Index n_fields = shared::field_count(values, n);
  // R reclaims R_alloc memory when the .Call returns or ends in an error, so nothing here is freed
  // by hand.
  Real* work_rows = reinterpret_cast<Real*>(R_alloc(row_len * row_len, sizeof(Real)));
  Real* search_work = reinterpret_cast<Real*>(R_alloc(5 * d, sizeof(Real)));
  Real* work = reinterpret_cast<Real*>(R_alloc((2 * row_len + 1) * shared::FieldRows::padded(n_fields), sizeof(Real)));
  return shared::fit_fields_call(
      prepared, fit, values, first_arg, last_arg, keep_trace,
      shared::trace_bound(limit, row_len - 1, row_len - 1 - d), mdim::layout_of(d), usable,
      [&](Int k, const Int* head, Int* links, const Real* vals, Index nf, Real* rsq, Real* coef,
          shared::FieldTrace* trace) {
        // The two work arrays are the same for each node of the call, so two runs of this lambda
        // must not overlap.
        const mdim::FitArrays a{nullptr, size, gmin, nullptr, const_cast<Int*>(head), links,
                                work_rows, search_work};
        return mdim::fit_node_fields(k, static_cast<Int>(d), static_cast<Int>(n), nodes, vals, nf,
                                     n_fit, n_weight, n_cell, limit, row_len, a, rsq, coef, work, trace);
      });
}

SEXP tavik_mdim_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                SEXP gradient) {
  const Index d = mdim::prepared_dim(prepared);
  return shared::evaluate_fields_call(
      prepared, values, coef, points, gradient, mdim::layout_of(d),
      [d](const shared::PreparedFit& fit, const Real* vals, const Real* cf, Index nf,
          Index n_eval, Real* out, Real* scratch) {
        // The fields and coefficients are passed beside the fit, because a fit prepared for many
        // fields is evaluated with the caller's own values and coef, not with any stored in the
        // list.
        return mdim::MdimFields{d,        fit.n,      fit.nodes, fit.radius_sq, fit.grid_min,
                                fit.cell_size, fit.n_cell, fit.radius_max, fit.rank, vals, cf, nf,
                                n_eval,   out,        scratch};
      });
}
