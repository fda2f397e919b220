// The m-dimensional family's part of the prepared interpolant: its grid
// builder, the fit of the internally ordered nodes, and the evaluation view
// that blends the nodes an index query finds exactly as qsmval_ does, with
// the gradient formed beside the value (mdim/blend.h).
#include "rapi/mdim_prepared.h"

#include <algorithm>
#include <type_traits>

#include "mdim/blend.h"
#include "mdim/mdim.h"
#include "rapi/mdim_layout.h"
#include "rapi/prepared_calls.h"

namespace tavik::mdim {

namespace {

// The prepared fit seen by shared::evaluate_points(); D: the number of
// coordinates when it is fixed where the view is compiled, else 0.
template <Index D>
struct PreparedMdim {
  // Zero means that the number of coordinates is known only at run time; dim() then reads it from
  // the node view.
  static constexpr Index kDim = D;
  NodeView v;
  const Real* gmin;
  const Real* size;
  Index nc;
  Real rmax;

  Index dim() const { return D > 0 ? D : v.m; }
  // The coordinates of one node lie next to each other: with 4 coordinates, coordinate 1 of node 2
  // is x[1 + 2 * 4] = x[9]. The planar view keeps whole columns instead.
  Real coord(Index k, Index j) const { return v.x[j + k * dim()]; }
  Real radius_sq(Index k) const { return v.radius_sq[k]; }
  // Node numbers are 0-based in this view but 1-based in the family's routines, hence the k + 1
  // here and in blend() and nodal().
  Real dist_sq(Index k, const Real* p) const { return squared_distance<D>(v, k + 1, p); }
  Real grid_min(Index j) const { return gmin[j]; }
  Real cell_size(Index j) const { return size[j]; }
  Index n_cell() const { return nc; }
  Real radius_max() const { return rmax; }

  // Node k lies in the cells qsmval_ walks for p.
  bool walked(Index k, const Real* p) const {
    for (Index j = 0; j < v.m; ++j) {
      const Real delta = p[j] - gmin[j];
      // Cells count from 1. With delta = 2.5, rmax = 1 and size = 0.5 the first cell is trunc(3) +
      // 1 = 4. A point near the lower edge, say delta = 0.2, gives trunc(-1.6) + 1 = 0, which is
      // raised to 1.
      const Index first = std::max<Index>(1, trunc_saturated((delta - rmax) / size[j]) + 1);
      // Adding 1 after or before the truncation can give different cells, and the larger is kept.
      // For a quotient of -0.5 the two forms give 1 and 0. For the double just below 1 they give 1
      // and 2, since the sum rounds up to 2. Dropping either form could leave out a cell.
      const Index last = std::min<Index>(
          nc, std::max(trunc_saturated((delta + rmax) / size[j]) + 1,
                       trunc_saturated((delta + rmax) / size[j] + 1.0)));
      // The node's cell is worked out again from its coordinates, so the test needs no grid links.
      // One coordinate outside its range is enough to reject the node.
      const Index c = node_cell(coord(k, j) - gmin[j], size[j], nc);
      if (c < first || c > last) return false;
    }
    return true;
  }

  // Blends the listed nodes at p and returns whether the sums cover the point. The result is
  // written before coverage is reported, so a caller must check the return value before using it.
  // With a gradient, the value goes to result[0] and the derivatives follow from result[1].
  bool blend(const Int* nodes, Index count, const Real* p, bool gradient, Real* result) const {
    if (!gradient) {
      ValueSums s;
      for (Index c = 0; c < count; ++c) {
        // A true return ends the loop and the later nodes add nothing, so the order of the list
        // matters.
        if (blend_value<D>(v, nodes[c] + 1, p, s)) break;
      }
      result[0] = value_result(s);
      return s.covered();
    }
    GradientSums s;
    for (Index c = 0; c < count; ++c) {
      // The gradient sums take the number of coordinates from the view at run time; only the value
      // path is compiled for a fixed D.
      if (blend_gradient(v, nodes[c] + 1, p, s)) break;
    }
    gradient_result(v, s, result, result + 1);
    return s.value.covered();
  }

  void nodal(Index k, const Real* p, bool gradient, Real* result) const {
    nodal_function(v, k + 1, p, gradient, result);
  }
};

}  // namespace

}  // namespace tavik::mdim

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;
namespace mdim = tavik::mdim;

SEXP tavik_mdim_prepare(SEXP x, SEXP f, SEXP n_cell, SEXP n_dim) {
  const int d = shared::int_scalar(n_dim, "n_dim");
  // This must come before the division below, which would otherwise divide by zero for d = 0.
  // Later calls apply the same range when they read n_dim back from the list.
  if (d < 1 || d > mdim::kMaxGradientDim) Rf_error("unusable number of dimensions");
  const int nc = shared::int_scalar(n_cell, "n_cell");
  // The length counts coordinates, not nodes: 20 numbers with d = 4 make 5 nodes.
  const Index n = Rf_xlength(x) / d;
  return shared::prepare_call(x, f, n_cell, mdim::layout_of(d),
                              [&](const Real* c, Int* head, Int* next, Real* gmin, Real* size) {
                                // The callback receives gmin before size, but store() takes size
                                // first. Both are Real pointers, so the compiler would not notice
                                // a swap.
                                return mdim::store(d, static_cast<Int>(n), c, nc, size, gmin,
                                                   head, next);
                              });
}

SEXP tavik_mdim_fit_nodes(SEXP prepared, SEXP n_fit_arg, SEXP n_weight_arg, SEXP first_arg,
                          SEXP last_arg) {
  const Index d = mdim::prepared_dim(prepared);
  const shared::PreparedFit fit = shared::read_unfitted(prepared, mdim::layout_of(d), true);
  const Index n = fit.n;
  const Real* nodes = fit.nodes;
  const Real* f = fit.f;
  // The grid arrays are only read.
  Real* gmin = const_cast<Real*>(fit.grid_min);
  Real* size = const_cast<Real*>(fit.cell_size);
  const Int n_cell = static_cast<Int>(fit.n_cell);
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  const Index row_len = mdim::row_length(d);
  const Index limit = std::min<Index>(n - 1, mdim::candidate_capacity);
  // Both counts must fit within the limit, and n_fit needs at least row_len - 1 nodes. The outcome
  // is handed to the driver as a flag instead of being acted on here.
  const bool usable = n_fit >= row_len - 1 && std::max(n_fit, n_weight) <= limit &&
                      n_weight >= 1 && n_cell >= 1;
  Real* work_rows = reinterpret_cast<Real*>(R_alloc(row_len * row_len, sizeof(Real)));
  Real* search_work = reinterpret_cast<Real*>(R_alloc(5 * d, sizeof(Real)));
  return shared::fit_nodes_call(
      prepared, fit, first_arg, last_arg, mdim::layout_of(d), usable,
      [&](Int k, const Int* head, Int* links, Real* rsq, Real* coef) {
        // The grid arrays are only read; the fit writes marks into links.
        const mdim::FitArrays a{nullptr, size, gmin, nullptr, const_cast<Int*>(head), links,
                                work_rows, search_work};
        // The coefficients go straight into the driver's array, while the radius comes back in the
        // result and is stored only after the status check.
        const mdim::NodeFit r =
            mdim::fit_node(k, static_cast<Int>(d), static_cast<Int>(n), nodes, f, n_fit, n_weight,
                           n_cell, limit, row_len, a, coef, 1);
        if (r.status != tavik::kFitOk) return r.status;
        *rsq = r.radius_sq;
        return Int{tavik::kFitOk};
      });
}

SEXP tavik_mdim_finish(SEXP prepared, SEXP radius_sq, SEXP coef) {
  return shared::finish_call(prepared, radius_sq, coef,
                             mdim::layout_of(mdim::prepared_dim(prepared)));
}

namespace {

SEXP mdim_evaluate(SEXP prepared, SEXP points, SEXP gradient, bool guarded, SEXP grow,
                   SEXP index) {
  const Index d = mdim::prepared_dim(prepared);
  // The common dimensions get a view compiled for their number of
  // coordinates.
  auto call = [&](auto fixed) {
    // The dimension is taken from the type of the argument, not its value, so it can serve as a
    // template argument; each integral_constant type produces its own instance of this lambda.
    constexpr Index kDim = decltype(fixed)::value;
    return shared::evaluate_call(
        prepared, points, gradient, mdim::layout_of(d),
        [d](const shared::PreparedFit& fit) {
          // The view holds the fit's pointers as they are, so it is usable only while the prepared
          // list's arrays exist.
          return mdim::PreparedMdim<kDim>{
              {d, fit.n, fit.nodes, fit.f, fit.coef, fit.radius_sq},
              fit.grid_min, fit.cell_size, fit.n_cell, fit.radius_max};
        },
        guarded, grow, index);
  };
  if (d == 4) return call(std::integral_constant<Index, 4>{});
  if (d == 5) return call(std::integral_constant<Index, 5>{});
  // Any other dimension, such as 3 or 6, takes the run-time path with D = 0.
  return call(std::integral_constant<Index, 0>{});
}

}  // namespace

SEXP tavik_mdim_evaluate(SEXP prepared, SEXP points, SEXP gradient, SEXP index) {
  // There is no growth argument without the guard, so R's NULL fills its place.
  return mdim_evaluate(prepared, points, gradient, false, R_NilValue, index);
}

SEXP tavik_mdim_evaluate_guarded(SEXP prepared, SEXP points, SEXP gradient, SEXP grow,
                                 SEXP index) {
  return mdim_evaluate(prepared, points, gradient, true, grow, index);
}

SEXP tavik_mdim_index(SEXP prepared, SEXP points) {
  return shared::index_call(prepared, points, mdim::layout_of(mdim::prepared_dim(prepared)));
}
