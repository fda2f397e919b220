// The planar family's part of the prepared interpolant: its grid builder,
// the fit of a range of nodes through fit_node() on the internally ordered
// nodes, and the evaluation view that blends the nodes an index query finds
// exactly as qs2val_ and qs2grd_ do.
#include "rapi/planar_prepared.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "planar/blend.h"
#include "planar/crowded.h"
#include "planar/fit.h"
#include "planar/grid.h"
#include "rapi/planar_crowded.h"
#include "rapi/prepared_calls.h"

namespace tavik::planar {

namespace {

// The same three values stand in planar_fields.cpp; change both together, since the two files read
// the same prepared lists.
constexpr shared::Layout kLayout{2, kCoefPerNode, false};

// The prepared fit seen by shared::evaluate_points().
struct PreparedPlanar {
  static constexpr Index kDim = 2;
  Interpolant p;

  Index dim() const { return 2; }
  // Index 0 means x and any other index means y, with no range check; grid_min() and cell_size()
  // choose in the same way.
  Real coord(Index k, Index j) const { return j == 0 ? p.x[k] : p.y[k]; }
  Real radius_sq(Index k) const { return p.radius_sq[k]; }
  Real dist_sq(Index k, const Real* pt) const {
    const Real dx = pt[0] - p.x[k];
    const Real dy = pt[1] - p.y[k];
    return dx * dx + dy * dy;
  }
  Real grid_min(Index j) const { return j == 0 ? p.grid.x_min : p.grid.y_min; }
  Real cell_size(Index j) const { return j == 0 ? p.grid.cell_dx : p.grid.cell_dy; }
  Index n_cell() const { return p.n_cell; }
  Real radius_max() const { return p.radius_max; }

  // Hands the two coordinate columns to the shared column scan, which writes the nodes it finds to
  // out. The m-dimensional view has no such method, as its coordinates are not stored in columns.
  Index scan_list(const Int* entries, Index len, Index n_nodes, const Real* pt, Real edge_sq,
                  Int* out, bool& check) const {
    const Real* const col[2] = {p.x, p.y};
    return shared::scan_columns(entries, len, n_nodes, 2, col, p.radius_sq, pt, edge_sq, out,
                                check);
  }

  // Node k lies in the cells the routines walk for pt.
  bool walked(Index k, const Real* pt) const {
    const Index n = p.n_cell;
    // The range allows for the largest radius of the whole fit, not the radius of node k, so a
    // node can be walked without its own radius reaching pt.
    const CellRange ci = cells_within(pt[0] - p.grid.x_min, p.radius_max, p.grid.cell_dx, n);
    const CellRange cj = cells_within(pt[1] - p.grid.y_min, p.radius_max, p.grid.cell_dy, n);
    const Index i = tavik::cell_of((p.x[k] - p.grid.x_min) / p.grid.cell_dx, n);
    const Index j = tavik::cell_of((p.y[k] - p.grid.y_min) / p.grid.cell_dy, n);
    // Both ends of each range belong to it, and the node must lie within the range in x and in y.
    return ci.lo <= i && i <= ci.hi && cj.lo <= j && j <= cj.hi;
  }

  // Returns whether the sums cover pt, after writing the result in either case. A plain value
  // fills one entry of result, a gradient request three.
  bool blend(const Int* nodes, Index count, const Real* pt, bool gradient, Real* result) const {
    if (!gradient) {
      ValueSums s;
      // The value path passes the whole 0-based list in one call, whereas the gradient path below
      // converts each entry to a 1-based number itself.
      blend_values(p, nodes, count, pt[0], pt[1], s);
      result[0] = value_result(s);
      return s.covered();
    }
    GradientSums s;
    for (Index c = 0; c < count; ++c) {
      // A true return stops the blending, so nodes later in the list are not added; keep the list
      // in the order the query gave.
      if (blend_gradient(p, nodes[c] + 1, pt[0], pt[1], s)) break;
    }
    ValueGradient out;
    gradient_result(s, out);
    result[0] = out.value;
    result[1] = out.grad_x;
    result[2] = out.grad_y;
    return s.covered();
  }

  void nodal(Index k, const Real* pt, bool gradient, Real* result) const {
    nodal_function(p, k + 1, pt[0], pt[1], gradient, result);
  }
};

// Builds the view over the fit's arrays without copying nodes or coefficients. The two pointers
// after the cell count are null, so code reached through this view must not read them; nodes are
// supplied to blend() as lists instead.
PreparedPlanar planar_view(const shared::PreparedFit& fit) {
  const Index n = fit.n;
  const Real* gmin = fit.grid_min;
  const Real* size = fit.cell_size;
  return PreparedPlanar{{static_cast<Int>(n), fit.nodes, fit.nodes + n, fit.f,
                         static_cast<Int>(fit.n_cell), nullptr, nullptr,
                         {gmin[0], gmin[1], size[0], size[1]}, fit.radius_max, fit.radius_sq,
                         fit.coef}};
}

// The finer grids kept with a search grid.
struct KeptCrowdedCells : shared::ChunkKeep {
  // Forwards its arguments so that the finer grids are constructed in place inside the kept
  // object.
  template <class... Args>
  explicit KeptCrowdedCells(Args&&... args) : cells(std::forward<Args>(args)...) {}
  CrowdedCells cells;
};

}  // namespace

CrowdedCells& chunk_crowded_cells(SEXP prepared, const shared::PreparedFit& fit,
                                  const GridFrame& frame, std::optional<CrowdedCells>& own) {
  const Index n = fit.n;
  const Int n_cell = static_cast<Int>(fit.n_cell);
  const Real* x = fit.nodes;
  const Real* y = fit.nodes + n;
  // Null here means that there is no kept search grid to attach the finer grids to, and the chunk
  // then works with its own.
  shared::SearchGrid* grid =
      shared::clean_search_grid(prepared, n, shared::total_cells(fit.n_cell, kLayout.n_dim));
  // The object is created inside the caller's optional, so the returned reference lasts as long as
  // that variable does.
  if (grid == nullptr) return own.emplace(x, y, static_cast<Int>(n), n_cell, frame);
  // The cast gives null both when nothing is kept yet and when the kept object is of another type;
  // either way a new one is made below.
  auto* kept = dynamic_cast<KeptCrowdedCells*>(grid->keep.get());
  // Kept grids are reused only if they serve these same nodes, cell count and frame; otherwise
  // they could describe a different fit.
  if (kept == nullptr || !kept->cells.serves(x, y, static_cast<Int>(n), n_cell, frame)) {
    // Releasing the old grids first avoids holding two sets in memory, and leaves the slot empty
    // instead of outdated if building the new set throws.
    grid->keep.reset();
    grid->keep = std::make_unique<KeptCrowdedCells>(x, y, static_cast<Int>(n), n_cell, frame);
    kept = static_cast<KeptCrowdedCells*>(grid->keep.get());
  }
  return kept->cells;
}

}  // namespace tavik::planar

using tavik::Index;
using tavik::Int;
using tavik::Real;
namespace shared = tavik::shared;

SEXP tavik_planar_prepare(SEXP x, SEXP f, SEXP n_cell) {
  const int nc = shared::int_scalar(n_cell, "n_cell");
  // Each node has two coordinates, so 12 numbers make 6 nodes, with y starting at c + 6.
  const Index n = Rf_xlength(x) / 2;
  return shared::prepare_call(x, f, n_cell, tavik::planar::kLayout,
                              [&](const Real* c, Int* head, Int* next, Real* gmin, Real* size) {
                                tavik::planar::GridFrame g;
                                const Int st = tavik::planar::build_grid(
                                    static_cast<Int>(n), c, c + n, nc, head, next, g);
                                // The frame is copied out whatever the status. Entry 0 is x and
                                // entry 1 is y, the order in which planar_view() and the fits read
                                // them back.
                                gmin[0] = g.x_min;
                                gmin[1] = g.y_min;
                                size[0] = g.cell_dx;
                                size[1] = g.cell_dy;
                                return st;
                              });
}

SEXP tavik_planar_fit_nodes(SEXP prepared, SEXP n_fit_arg, SEXP n_weight_arg, SEXP first_arg,
                            SEXP last_arg) {
  using namespace tavik::planar;
  const shared::PreparedFit fit = shared::read_unfitted(prepared, kLayout, true);
  const Index n = fit.n;
  const Int n_cell = static_cast<Int>(fit.n_cell);
  const Int n_fit = shared::int_scalar(n_fit_arg, "n_fit");
  const Int n_weight = shared::int_scalar(n_weight_arg, "n_weight");
  // With 10 nodes the limit is 9 unless kCandidateCap is smaller; a request for 12 weighting nodes
  // would then make the fit unusable.
  const Index limit = n - 1 < kCandidateCap ? n - 1 : kCandidateCap;
  const bool usable = n_fit >= 5 && n_weight >= 1 && std::max(n_fit, n_weight) <= limit;
  const GridFrame frame{fit.grid_min[0], fit.grid_min[1], fit.cell_size[0], fit.cell_size[1]};
  // The nodes come in cell order: the finer grid over a crowded cell and
  // its neighbours serves the cell's nodes one after another, across the
  // chunks when kept with the fit. Between node fits the links hold no
  // marks.
  std::optional<CrowdedCells> own;
  // This comes before the driver call so that one set of finer grids serves the whole range;
  // for_node() then picks the one for each node, or whatever it returns for a node that needs
  // none.
  CrowdedCells& crowded = chunk_crowded_cells(prepared, fit, frame, own);
  return shared::fit_nodes_call(
      prepared, fit, first_arg, last_arg, kLayout, usable,
      [&](Int k, const Int* head, Int* links, Real* rsq, Real* coef) {
        const NodeFit r = fit_node(k, fit.nodes, fit.nodes + n, fit.f, static_cast<Int>(limit),
                                   n_fit, n_weight, n_cell, head, links, frame,
                                   SearchPath::kGathered, crowded.for_node(k, head, links));
        // On failure the function leaves before either output is written, so rsq and coef keep
        // what they held.
        if (r.status != tavik::kFitOk) return r.status;
        *rsq = r.radius_sq;
        // The coefficients come back inside the result, unlike in the m-dimensional fit, and have
        // to be copied to the driver's array.
        for (Int e = 0; e < kCoefPerNode; ++e) coef[e] = r.coef[e];
        return Int{tavik::kFitOk};
      });
}

SEXP tavik_planar_finish(SEXP prepared, SEXP radius_sq, SEXP coef) {
  return shared::finish_call(prepared, radius_sq, coef, tavik::planar::kLayout);
}

SEXP tavik_planar_evaluate(SEXP prepared, SEXP points, SEXP gradient, SEXP index) {
  // planar_view is passed as a function and is called by the shared code once it has read the fit,
  // so one evaluation path serves each family.
  return shared::evaluate_call(prepared, points, gradient, tavik::planar::kLayout,
                               tavik::planar::planar_view, false, R_NilValue, index);
}

SEXP tavik_planar_evaluate_guarded(SEXP prepared, SEXP points, SEXP gradient, SEXP grow,
                                   SEXP index) {
  return shared::evaluate_call(prepared, points, gradient, tavik::planar::kLayout,
                               tavik::planar::planar_view, true, grow, index);
}

SEXP tavik_planar_index(SEXP prepared, SEXP points) {
  return shared::index_call(prepared, points, tavik::planar::kLayout);
}
