// Private .Call entry points of the planar family for many value fields
// (rapi/fields_calls.h describes their lists).
#include <optional>

#include "planar/fields.h"
#include "rapi/fields_calls.h"
#include "rapi/fields_routines.h"
#include "rapi/planar_crowded.h"

namespace tavik::planar {

namespace {

namespace shared = tavik::shared;

// Two coordinates per node, stored as all x followed by all y; the m-dimensional layout, which
// interleaves them, passes true here. This must agree with the layout in planar_prepared.cpp,
// because the lists prepared there are read here.
constexpr shared::Layout kLayout{2, kCoefPerNode, false};

}  // namespace

}  // namespace tavik::planar

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

// Fits a range of nodes for all value columns, following the steps of tavik_planar_fit_nodes() but
// with the values taken from the argument and work space sized by the number of fields.
SEXP tavik_planar_fit_fields(SEXP prepared, SEXP values, SEXP n_fit_arg, SEXP n_weight_arg,
                             SEXP first_arg, SEXP last_arg, SEXP keep_trace) {
  using namespace tavik::planar;
  const shared::PreparedFit fit = shared::read_unfitted(prepared, kLayout, true, false);
  const Index n = fit.n;
  const Int n_cell = static_cast<Int>(fit.n_cell);
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  const Index limit = n - 1 < kCandidateCap ? n - 1 : kCandidateCap;
  // Five is the number of coefficients of a two-variable quadratic without its constant term. As
  // the limit is at most n - 1, a usable fit needs at least 6 nodes.
  const bool usable = n_fit >= 5 && n_weight >= 1 && std::max(n_fit, n_weight) <= limit;
  const GridFrame frame{fit.grid_min[0], fit.grid_min[1], fit.cell_size[0], fit.cell_size[1]};
  const Index n_fields = shared::field_count(values, n);
  // Sixteen rows, each as long as the padded number of fields; the same space is reused from node
  // to node.
  Real* work = reinterpret_cast<Real*>(R_alloc(16 * shared::FieldRows::padded(n_fields), sizeof(Real)));
  // As in the fit of one field: the nodes come in cell order, and between
  // node fits the links hold no marks.
  std::optional<CrowdedCells> own;
  // The reference may point into own, so own has to stay in this function's scope until the driver
  // has returned.
  CrowdedCells& crowded = chunk_crowded_cells(prepared, fit, frame, own);
  return shared::fit_fields_call(
      prepared, fit, values, first_arg, last_arg, keep_trace,
      shared::trace_bound(limit, kCoefPerNode, 3), kLayout, usable,
      [&](Int k, const Int* head, Int* links, const Real* vals, Index nf, Real* rsq, Real* coef,
          shared::FieldTrace* trace) {
        // The y column starts n entries after x. The finer grid is looked up anew for each k,
        // since it depends on the cell that the node lies in.
        return fit_node_fields(k, fit.nodes, fit.nodes + n, vals, nf, static_cast<Int>(limit),
                               n_fit, n_weight, n_cell, head, links, frame, rsq, coef, work, trace,
                               crowded.for_node(k, head, links));
      });
}

SEXP tavik_planar_evaluate_fields(SEXP prepared, SEXP values, SEXP coef, SEXP points,
                                  SEXP gradient) {
  return shared::evaluate_fields_call(
      prepared, values, coef, points, gradient, tavik::planar::kLayout,
      [](const shared::PreparedFit& fit, const Real* vals, const Real* cf, Index nf, Index n_eval,
         Real* out, Real* scratch) {
        const Real* gmin = fit.grid_min;
        const Real* size = fit.cell_size;
        // The inner braces build the grid frame in the order x minimum, y minimum, x cell size, y
        // cell size, the same order as in the fit above. The lambda captures nothing: all it needs
        // arrives through the fit and the field arguments.
        return tavik::planar::PlanarFields{fit.n, fit.nodes, fit.nodes + fit.n, fit.radius_sq,
                                           fit.n_cell, {gmin[0], gmin[1], size[0], size[1]},
                                           fit.radius_max, fit.rank, vals, cf, nf, n_eval, out,
                                           scratch};
      });
}
