// The R layer's private entry points for gridded data with the built-in
// methods (registered .Call routines, not exported):
//
//   tavik_grid_eval(values, levels, points, method, deriv, fill)
//     values  double vector, the grid in column-major order
//     levels  list of d double vectors, strictly increasing, finite
//     points  n_out x d double matrix
//     method  0 linear, 1 cubic, 2 natural, 3 cubic_double (one integer)
//     deriv   integer vector of length d
//     fill    one double, the value outside the levels
//   gives the n_out interpolated values (NA at non-finite points and where
//   a missing grid value has a non-zero weight);
//
//   tavik_grid_weights(levels, x, method, deriv)
//   gives the length(x) x n matrix of 1-D weights (NA rows outside);
//
//   tavik_grid_first_infinite(values)
//   gives the position of the first infinite element of a double vector,
//   0 if there is none (one pass, no copy of the grid).
//
// Every value is the one the weight driver gives with the corresponding 1-D
// weight routine as its callback (see grid/axis_weights.h); cubic_double,
// which no routine computes, evaluates the grid of values and slopes of
// grid/cubic_double.h and gives its cardinal weights. Storage comes
// from R_alloc, released when the call ends, and the natural-spline rows
// and the grid of slopes from malloc through external pointers whose
// finalizers free them should
// an interrupt end the call early. Nothing here has a destructor: R errors
// unwind these frames by a long jump.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "boundary/conventions.h"
#include "grid/axis_weights.h"
#include "grid/cubic_double.h"
#include "grid/registration.h"
#include "grid/tensor_eval.h"
#include "grid/tensor_fields.h"

namespace {

using tavik::Index;
using tavik::Real;
using tavik::grid::Axis;
using tavik::grid::AxisMethod;

constexpr Index points_per_interrupt_check = 4096;

void free_rows(SEXP holder) {
  void* block = R_ExternalPtrAddr(holder);
  if (block != nullptr) {
    std::free(block);
    R_ClearExternalPtr(holder);
  }
}

AxisMethod checked_method(SEXP method) {
  if (TYPEOF(method) != INTSXP || Rf_xlength(method) != 1 || INTEGER(method)[0] < 0 ||
      INTEGER(method)[0] > 3) {
    Rf_error("'method' must be 0 (linear), 1 (cubic), 2 (natural) or 3 (cubic_double)");
  }
  return static_cast<AxisMethod>(INTEGER(method)[0]);
}

// Levels of one dimension: doubles, finite, strictly increasing, enough of
// them for the method.
void check_levels(SEXP lev, AxisMethod method, int dim) {
  const Index min_levels = method == AxisMethod::natural ? 3 : 2;
  if (TYPEOF(lev) != REALSXP || Rf_xlength(lev) < min_levels) {
    Rf_error("levels of dimension %d must be a double vector of at least %d levels", dim,
             static_cast<int>(min_levels));
  }
  const Real* l = REAL_RO(lev);
  const Index n = Rf_xlength(lev);
  for (Index k = 0; k < n; ++k) {
    if (!R_FINITE(l[k]) || (k > 0 && !(l[k] > l[k - 1]))) {
      Rf_error("levels of dimension %d must be finite and strictly increasing", dim);
    }
  }
}

// One axis on its levels, with its storage from R_alloc; the natural rows
// are attached later.
void setup_axis(Axis& axis, SEXP lev, AxisMethod method, int deriv, int dim) {
  check_levels(lev, method, dim);
  const int top = method == AxisMethod::natural ? 2 : 1;
  if (deriv < 0 || deriv > top) Rf_error("'deriv' of dimension %d must be 0 to %d", dim, top);
  const Index n = Rf_xlength(lev);
  Real* block = reinterpret_cast<Real*>(
      R_alloc(static_cast<std::size_t>(tavik::grid::axis_reals(method, n)), sizeof(Real)));
  tavik::grid::bind_axis(axis, method, deriv, n, REAL_RO(lev), block);
  if (method == AxisMethod::cubic && !tavik::grid::prepare_cubic_axis(axis)) {
    Rf_error("method \"cubic\" cannot resolve the levels of dimension %d: some intervals are "
             "narrower than about 1e-18 times the range of the levels",
             dim);
  }
  if (method == AxisMethod::cubic_double && !tavik::grid::prepare_double_axis(axis)) {
    Rf_error("method \"cubic_double\" cannot resolve the levels of dimension %d: some "
             "intervals are too narrow for the range of the levels",
             dim);
  }
  if (method == AxisMethod::natural) {
    tavik::grid::prepare_natural_axis(axis);
    axis.row_slot = reinterpret_cast<Index*>(R_alloc(static_cast<std::size_t>(n), sizeof(Index)));
    for (Index k = 0; k < n; ++k) axis.row_slot[k] = -1;
  }
}

// Marks, allocates and solves the natural-spline rows that the points
// (column t of an n_out x d matrix for axis t) need. The rows live in one
// malloc block owned by holder.
void attach_natural_rows(Axis* axes, int d, const Real* points, Index n_out, SEXP holder) {
  Index total = 0;
  for (int t = 0; t < d; ++t) {
    Axis& axis = axes[t];
    if (axis.method != AxisMethod::natural) continue;
    for (Index i = 0; i < n_out; ++i) tavik::grid::mark_natural_rows(axis, points[i + t * n_out]);
    total += tavik::grid::number_natural_rows(axis) * axis.n;
  }
  if (total == 0) return;
  const double gigabytes = static_cast<double>(total) * sizeof(Real) / 1073741824.0;
  void* block = static_cast<double>(total) * sizeof(Real) < 9.0e18
                    ? std::malloc(static_cast<std::size_t>(total) * sizeof(Real))
                    : nullptr;
  if (block == nullptr) {
    Rf_error("not enough memory for the natural spline: its weights need %.3g GB for these "
             "levels and points",
             gigabytes);
  }
  R_SetExternalPtrAddr(holder, block);
  Real* rows = static_cast<Real*>(block);
  for (int t = 0; t < d; ++t) {
    Axis& axis = axes[t];
    if (axis.method != AxisMethod::natural) continue;
    Index n_rows = 0;
    for (Index k = 0; k < axis.n; ++k) n_rows += axis.row_slot[k] >= 0 ? 1 : 0;
    axis.rows = rows;
    rows += n_rows * axis.n;
    tavik::grid::solve_natural_rows(axis);
    R_CheckUserInterrupt();
  }
}

// Cubic_double: replaces the grid's values by the grid of values and slopes,
// in one malloc block owned by holder.
void attach_hermite_grid(tavik::grid::GridEvaluation& grid, SEXP holder) {
  const Index size = tavik::grid::hermite_grid_size(grid.axes, grid.d, R_XLEN_T_MAX);
  const double gigabytes = [&] {
    double g = 8.0 / 1073741824.0;
    for (int t = 0; t < grid.d; ++t) g *= 2.0 * static_cast<double>(grid.axes[t].n);
    return g;
  }();
  Index longest = 0;
  for (int t = 0; t < grid.d; ++t) longest = grid.axes[t].n > longest ? grid.axes[t].n : longest;
  const Index work = tavik::grid::hermite_lines * longest;
  void* block = size > 0 ? std::malloc(static_cast<std::size_t>(size + work) * sizeof(Real))
                         : nullptr;
  if (block == nullptr) {
    Rf_error("not enough memory for method \"cubic_double\": its grid of values and slopes "
             "needs %.3g GB (2^d times the grid); method \"cubic\" needs no such grid",
             gigabytes);
  }
  R_SetExternalPtrAddr(holder, block);
  Real* hermite = static_cast<Real*>(block);
  Index star[tavik::grid::max_grid_dims + 1];
  star[0] = 1;
  for (int t = 0; t < grid.d; ++t) star[t + 1] = star[t] * 2 * grid.axes[t].n;
  tavik::grid::build_hermite_grid(grid.axes, grid.d, grid.values, grid.n_star, hermite, star,
                                  hermite + size);
  grid.values = hermite;
  for (int t = 0; t <= grid.d; ++t) grid.n_star[t] = star[t];
}

SEXP new_rows_holder() {
  SEXP holder = PROTECT(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(holder, free_rows, TRUE);
  UNPROTECT(1);
  return holder;
}

}  // namespace

extern "C" SEXP tavik_grid_eval(SEXP values, SEXP levels, SEXP points, SEXP method, SEXP deriv,
                                SEXP fill) {
  const AxisMethod kind = checked_method(method);
  if (TYPEOF(levels) != VECSXP || Rf_xlength(levels) < 1 ||
      Rf_xlength(levels) > tavik::grid::max_grid_dims) {
    Rf_error("'levels' must be a list of 1 to %d level vectors", tavik::grid::max_grid_dims);
  }
  const int d = static_cast<int>(Rf_xlength(levels));
  if (TYPEOF(deriv) != INTSXP || Rf_xlength(deriv) != d) {
    Rf_error("'deriv' must be an integer vector with one element per dimension");
  }
  if (TYPEOF(fill) != REALSXP || Rf_xlength(fill) != 1) Rf_error("'fill' must be one double");
  SEXP dim = Rf_getAttrib(points, R_DimSymbol);
  if (TYPEOF(points) != REALSXP || TYPEOF(dim) != INTSXP || Rf_xlength(dim) != 2 ||
      INTEGER(dim)[1] != d) {
    Rf_error("'points' must be a double matrix with one column per dimension");
  }
  const Index n_out = INTEGER(dim)[0];

  tavik::grid::GridEvaluation grid;
  grid.d = d;
  grid.axes = reinterpret_cast<Axis*>(R_alloc(static_cast<std::size_t>(d), sizeof(Axis)));
  grid.n_star[0] = 1;
  for (int t = 0; t < d; ++t) {
    setup_axis(grid.axes[t], VECTOR_ELT(levels, t), kind, INTEGER(deriv)[t], t + 1);
    grid.n_star[t + 1] = grid.n_star[t] * grid.axes[t].n;
    if (grid.n_star[t + 1] > R_XLEN_T_MAX) Rf_error("the grid has too many values");
  }
  // One grid of values, or several fields one after another.
  if (TYPEOF(values) != REALSXP || Rf_xlength(values) == 0 ||
      Rf_xlength(values) % grid.n_star[d] != 0) {
    Rf_error("'values' must be a double vector with one element per grid point (and field)");
  }
  const Index n_fields = Rf_xlength(values) / grid.n_star[d];
  if (n_fields > 1 && kind == AxisMethod::cubic_double) {
    Rf_error("method \"cubic_double\" takes one field per call");
  }
  grid.values = REAL_RO(values);
  grid.fill = REAL_RO(fill)[0];
  grid.missing = NA_REAL;
  const Index capacity = tavik::grid::box_capacity(grid.axes, d);
  grid.buffer_a = reinterpret_cast<Real*>(R_alloc(static_cast<std::size_t>(capacity), sizeof(Real)));
  grid.buffer_b = reinterpret_cast<Real*>(R_alloc(static_cast<std::size_t>(capacity), sizeof(Real)));
  const Index batch = tavik::grid::batch_reals(grid.axes, d);
  if (batch > 0) {
    grid.batch = reinterpret_cast<Real*>(R_alloc(static_cast<std::size_t>(batch), sizeof(Real)));
  }

  SEXP holder = PROTECT(new_rows_holder());
  SEXP slopes_holder = PROTECT(new_rows_holder());
  if (kind == AxisMethod::cubic_double) attach_hermite_grid(grid, slopes_holder);
  const Real* x = REAL_RO(points);
  attach_natural_rows(grid.axes, d, x, n_out, holder);
  SEXP result = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n_out * n_fields)));
  Real* out = REAL(result);
  for (Index begin = 0; begin < n_out; begin += points_per_interrupt_check) {
    const Index end = begin + points_per_interrupt_check < n_out
                          ? begin + points_per_interrupt_check
                          : n_out;
    if (n_fields == 1) {
      tavik::grid::evaluate_points(grid, x, n_out, begin, end, out);
    } else {
      tavik::grid::evaluate_field_points(grid, n_fields, x, n_out, begin, end, out);
    }
    R_CheckUserInterrupt();
  }
  free_rows(holder);
  free_rows(slopes_holder);
  UNPROTECT(3);
  return result;
}

extern "C" SEXP tavik_grid_weights(SEXP levels, SEXP x, SEXP method, SEXP deriv) {
  const AxisMethod kind = checked_method(method);
  if (TYPEOF(x) != REALSXP) Rf_error("'x' must be a double vector");
  if (TYPEOF(deriv) != INTSXP || Rf_xlength(deriv) != 1) Rf_error("'deriv' must be one integer");
  Axis axis;
  setup_axis(axis, levels, kind, INTEGER(deriv)[0], 1);
  const Index n = axis.n;
  const Index n_x = Rf_xlength(x);
  if (n_x > INT_MAX || n > INT_MAX) Rf_error("too many points or levels for a weight matrix");
  const Real* xs = REAL_RO(x);

  SEXP holder = PROTECT(new_rows_holder());
  attach_natural_rows(&axis, 1, xs, n_x, holder);
  SEXP result = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n_x), static_cast<int>(n)));
  Real* out = REAL(result);
  for (Index i = 0; i < n_x; ++i) {
    const Real xi = xs[i];
    const bool inside = R_FINITE(xi) && axis.lev[0] <= xi && xi <= axis.lev[n - 1];
    const tavik::grid::AxisSupport support =
        !inside ? tavik::grid::AxisSupport{0, 0, nullptr}
        : kind == AxisMethod::cubic_double ? tavik::grid::double_cardinal_weights(axis, xi)
                                            : tavik::grid::axis_weights(axis, xi);
    for (Index k = 0; k < n; ++k) {
      Real w = inside ? 0.0 : NA_REAL;
      if (k >= support.first && k < support.first + support.count) w = support.weights[k - support.first];
      out[i + k * n_x] = w;
    }
    if ((i + 1) % points_per_interrupt_check == 0) R_CheckUserInterrupt();
  }
  free_rows(holder);
  UNPROTECT(2);
  return result;
}

extern "C" SEXP tavik_grid_first_infinite(SEXP values) {
  if (TYPEOF(values) != REALSXP) Rf_error("'values' must be a double vector");
  const Real* v = REAL_RO(values);
  const Index n = Rf_xlength(values);
  for (Index k = 0; k < n; ++k) {
    if (std::isinf(v[k])) return Rf_ScalarReal(static_cast<double>(k + 1));
  }
  return Rf_ScalarReal(0.0);
}
