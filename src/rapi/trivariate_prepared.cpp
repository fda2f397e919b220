// The trivariate family's part of the prepared interpolant: its grid
// builder, the fit of the internally ordered nodes, and the evaluation view
// that blends the nodes an index query finds exactly as qs3val_ and qs3grd_
// do.
#include "rapi/trivariate_prepared.h"

#include <algorithm>

#include "rapi/prepared_calls.h"
#include "trivariate/blend.h"
#include "trivariate/fit.h"
#include "trivariate/grid.h"

namespace tavik::trivariate {

namespace {

// Carries three-dimensional data through the stages of the prepared interpolant: prepare, fit
// ranges of nodes, finish, then evaluate, optionally with an index made in between. Each stage
// reads what the earlier ones put in the list, so the order is fixed. The entry points supply
// callbacks or a view of the fit, and the shared bodies do the checking, allocation and looping.
// Node numbers are 0-based in the view but 1-based in the fitting and single-node blending
// routines, hence the k + 1 conversions.
constexpr shared::Layout kLayout{3, 9, false};

// The prepared fit seen by shared::evaluate_points().
struct PreparedTrivariate {
  static constexpr Index kDim = 3;
  Interpolant s;

  const Real* axis(Index j) const { return j == 0 ? s.x : (j == 1 ? s.y : s.z); }
  Index dim() const { return 3; }
  Real coord(Index k, Index j) const { return axis(j)[k]; }
  Real radius_sq(Index k) const { return s.radius_sq[k]; }
  Real dist_sq(Index k, const Real* p) const {
    return squared_distance(p[0] - s.x[k], p[1] - s.y[k], p[2] - s.z[k]);
  }
  Real grid_min(Index j) const { return s.grid_min[j]; }
  Real cell_size(Index j) const { return s.cell_size[j]; }
  Index n_cell() const { return s.n_cell; }
  Real radius_max() const { return s.radius_max; }

  Index scan_list(const Int* entries, Index len, Index n_nodes, const Real* p, Real edge_sq,
                  Int* out, bool& check) const {
    // The columns must stand in the same axis order as the coordinates in p.
    const Real* const col[3] = {s.x, s.y, s.z};
    return shared::scan_columns(entries, len, n_nodes, 3, col, s.radius_sq, p, edge_sq, out,
                                check);
  }

  // Node k lies in the cells the routines walk for p.
  bool walked(Index k, const Real* p) const {
    const Index n = s.n_cell;
    for (Index j = 0; j < 3; ++j) {
      const Real delta = p[j] - s.grid_min[j];
      // The range covers the cells within radius_max of p, clamped to the grid. With grid_min 0,
      // cell_size 1, radius_max 0.6, 5 cells and p[j] = 2.5, the ends 1.9 and 3.1 truncate to 1
      // and 3, giving cells 2 to 4. A point far below the grid gets hi < lo, an empty range that
      // rejects the node.
      const Index lo =
          std::max<Index>(1, trunc_saturated((delta - s.radius_max) / s.cell_size[j]) + 1);
      const Index hi =
          std::min<Index>(n, trunc_saturated((delta + s.radius_max) / s.cell_size[j]) + 1);
      const Index c = cell_of((axis(j)[k] - s.grid_min[j]) / s.cell_size[j], n);
      if (c < lo || c > hi) return false;
    }
    return true;
  }

  // The result needs room for one number, or four with the gradient. It is written even when the
  // return value is false, so the caller must look at the coverage before using it.
  bool blend(const Int* nodes, Index count, const Real* p, bool gradient, Real* result) const {
    if (!gradient) {
      ValueSums sums;
      blend_values(s, nodes, count, p, sums);
      result[0] = value_result(sums);
      return sums.covered();
    }
    GradientSums sums;
    for (Index c = 0; c < count; ++c) {
      // A true return ends the sum at once, so the nodes after this one contribute nothing and the
      // order of the candidates can matter.
      if (blend_gradient(s, nodes[c] + 1, p[0], p[1], p[2], sums)) break;
    }
    ValueGradient out{0.0, 0.0, 0.0, 0.0};
    gradient_result(sums, out);
    result[0] = out.value;
    result[1] = out.grad_x;
    result[2] = out.grad_y;
    result[3] = out.grad_z;
    return sums.covered();
  }

  void nodal(Index k, const Real* p, bool gradient, Real* result) const {
    nodal_function(s, k + 1, p, gradient, result);
  }
};

// The initializer is positional and must follow the member order of Interpolant. The two null
// pointers between the cell count and grid_min mean that code working through this view must not
// read those two members.
PreparedTrivariate trivariate_view(const shared::PreparedFit& fit) {
  const Index n = fit.n;
  return PreparedTrivariate{{static_cast<Int>(n), fit.nodes, fit.nodes + n, fit.nodes + 2 * n,
                             fit.f, static_cast<Int>(fit.n_cell), nullptr, nullptr, fit.grid_min,
                             fit.cell_size, fit.radius_max, fit.radius_sq, fit.coef}};
}

}  // namespace

}  // namespace tavik::trivariate

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

SEXP tavik_trivariate_prepare(SEXP x, SEXP f, SEXP n_cell) {
  const int nc = shared::int_scalar(n_cell, "n_cell");
  // Computed before x has been checked, but used only inside the callback, which prepare_call()
  // runs after verifying the type, that the length is a multiple of 3, and that n fits an Int. A
  // length of 30 gives n = 10.
  const Index n = Rf_xlength(x) / 3;
  return shared::prepare_call(x, f, n_cell, tavik::trivariate::kLayout,
                              [&](const Real* c, Int* head, Int* next, Real* gmin, Real* size) {
                                // In this layout c is the data of x itself, not a copy. A nonzero
                                // status from here makes prepare_call() zero the node and list
                                // arrays.
                                return tavik::trivariate::store_grid(static_cast<Int>(n), c,
                                                                     c + n, c + 2 * n, nc, head,
                                                                     next, gmin, size);
                              });
}

SEXP tavik_trivariate_fit_nodes(SEXP prepared, SEXP n_fit_arg, SEXP n_weight_arg,
                                SEXP first_arg, SEXP last_arg) {
  using namespace tavik::trivariate;
  const shared::PreparedFit fit = shared::read_unfitted(prepared, kLayout, true);
  const Index n = fit.n;
  const Int n_cell = static_cast<Int>(fit.n_cell);
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  const Index limit = std::min<Index>(n - 1, max_candidates);
  // Unsuitable counts raise no R error: fit_nodes_call() then reports status 1 with zeroed
  // results. At least 10 nodes are needed, since n_fit must be 9 or more and no larger than n - 1.
  const bool usable = n_weight >= 1 && n_fit >= 9 && std::max(n_fit, n_weight) <= limit &&
                      cell_count_ok(n_cell);
  return shared::fit_nodes_call(
      prepared, fit, first_arg, last_arg, kLayout, usable,
      [&](Int k, const Int* head, Int* links, Real* rsq, Real* coef) {
        const NodeFit r = fit_node(k, fit.nodes, fit.nodes + n, fit.nodes + 2 * n, fit.f, limit,
                                   n_fit, n_weight, n_cell, head, links, fit.grid_min,
                                   fit.cell_size);
        // Returning before rsq and coef are written is fine, because the driver stops at this node
        // and zeroes its results and those of the nodes after it.
        if (r.status != tavik::kFitOk) return r.status;
        *rsq = r.radius_sq;
        std::copy(r.coef, r.coef + 9, coef);
        return Int{tavik::kFitOk};
      });
}

SEXP tavik_trivariate_finish(SEXP prepared, SEXP radius_sq, SEXP coef) {
  // The optional arguments keep their R_NilValue defaults, so the index order, its boxes and the
  // gathered arrays are all made within this call.
  return shared::finish_call(prepared, radius_sq, coef, tavik::trivariate::kLayout);
}

SEXP tavik_trivariate_evaluate(SEXP prepared, SEXP points, SEXP gradient, SEXP index) {
  // With guarded false, the result holds only values and covered, and the R_NilValue for grow is
  // never examined.
  return shared::evaluate_call(prepared, points, gradient, tavik::trivariate::kLayout,
                               tavik::trivariate::trivariate_view, false, R_NilValue, index);
}

SEXP tavik_trivariate_evaluate_guarded(SEXP prepared, SEXP points, SEXP gradient, SEXP grow,
                                       SEXP index) {
  // Here grow must be TRUE or FALSE; NA raises an R error.
  return shared::evaluate_call(prepared, points, gradient, tavik::trivariate::kLayout,
                               tavik::trivariate::trivariate_view, true, grow, index);
}

SEXP tavik_trivariate_index(SEXP prepared, SEXP points) {
  // This may return NULL, which the evaluate entry points accept as index and then choose their
  // own source of candidates.
  return shared::index_call(prepared, points, tavik::trivariate::kLayout);
}
