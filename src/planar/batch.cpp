// Fit-and-evaluate entry points of the planar family: one fit of the nodes,
// then the interpolant (and, for the gradient variant, its two partial
// derivatives) at each of n_eval points.
//
// Arrays: x, y, f (n_nodes); x_eval, y_eval (n_eval); f_eval (n_eval) for
// values only, or n_eval x 3 column-major (value, d/dx, d/dy) with leading
// dimension n_eval; the fit's arrays as written by the fit.
#include "boundary/export.h"
#include "planar/evaluation.h"
#include "planar/fit.h"
#include "planar/registration.h"

namespace {

// The batch's own fit, read by the evaluations. Its radius_max bounds every
// radius, so the evaluations may walk only the cells within radius_max.
tavik::planar::Interpolant fitted(const int* n_nodes, const double* x, const double* y,
                                  const double* f, const int* n_cell, const int* cell_head,
                                  const int* node_next, const double* x_min, const double* y_min,
                                  const double* cell_dx, const double* cell_dy,
                                  const double* radius_max, const double* radius_sq,
                                  const double* coef) {
  return {*n_nodes, x,         y, f, *n_cell, cell_head, node_next,
          {*x_min, *y_min, *cell_dx, *cell_dy}, *radius_max, radius_sq, coef};
}

}  // namespace

TAVIK_EXPORT void shepq2_(const int* n_nodes, const double* x, const double* y,
                          const double* f, const int* n_eval, const double* x_eval,
                          const double* y_eval, double* f_eval, const int* n_fit,
                          const int* n_weight, const int* n_cell, int* cell_head,
                          int* node_next, double* x_min, double* y_min, double* cell_dx,
                          double* cell_dy, double* radius_max, double* radius_sq,
                          double* coef, int* status) {
  qshep2_(n_nodes, x, y, f, n_fit, n_weight, n_cell, cell_head, node_next, x_min, y_min,
          cell_dx, cell_dy, radius_max, radius_sq, coef, status);
  // A failed fit leaves incomplete arrays (and possibly marked lists):
  // nothing is evaluated on them.
  if (*status != 0) return;
  const tavik::planar::Interpolant fit = fitted(n_nodes, x, y, f, n_cell, cell_head, node_next,
                                                x_min, y_min, cell_dx, cell_dy, radius_max,
                                                radius_sq, coef);
  for (tavik::Index i = 0; i < *n_eval; ++i) {
    f_eval[i] = tavik::planar::interpolant_value(fit, x_eval[i], y_eval[i],
                                                 tavik::planar::EvalPath::kDisc);
  }
}

TAVIK_EXPORT void shepq2g_(const int* n_nodes, const double* x, const double* y,
                           const double* f, const int* n_eval, const double* x_eval,
                           const double* y_eval, double* f_eval, const int* n_fit,
                           const int* n_weight, const int* n_cell, int* cell_head,
                           int* node_next, double* x_min, double* y_min, double* cell_dx,
                           double* cell_dy, double* radius_max, double* radius_sq,
                           double* coef, int* status) {
  // No f_eval can hold n_eval x 3 entries beyond 2^31 - 1: refused like a
  // bad count of the fit, before anything is written.
  if (*n_eval > 0 && !tavik::entries_fit(3, *n_eval)) {
    *status = tavik::kFitBadArgument;
    return;
  }
  qshep2_(n_nodes, x, y, f, n_fit, n_weight, n_cell, cell_head, node_next, x_min, y_min,
          cell_dx, cell_dy, radius_max, radius_sq, coef, status);
  if (*status != 0) return;
  const tavik::planar::Interpolant fit = fitted(n_nodes, x, y, f, n_cell, cell_head, node_next,
                                                x_min, y_min, cell_dx, cell_dy, radius_max,
                                                radius_sq, coef);
  const tavik::Index n = *n_eval;
  for (tavik::Index i = 0; i < n; ++i) {
    // Every point's status replaces the previous one, so the last point's
    // status is what the caller sees.
    tavik::planar::ValueGradient out;
    *status = tavik::planar::interpolant_gradient(fit, x_eval[i], y_eval[i], out,
                                                  tavik::planar::EvalPath::kDisc);
    f_eval[i] = out.value;
    f_eval[n + i] = out.grad_x;
    f_eval[2 * n + i] = out.grad_y;
  }
}
