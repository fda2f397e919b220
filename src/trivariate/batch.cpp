// Fit followed by evaluation at n_eval points in one call. f_eval holds
// n_eval values, or for the gradient variant an n_eval x 4 column-major
// matrix: value, d/dx, d/dy, d/dz in columns 1..4, row i for point i.
// Nothing is evaluated, and f_eval is left as it was, when the fit fails.
#include "boundary/export.h"
#include "trivariate/evaluation.h"
#include "trivariate/fit.h"
#include "trivariate/registration.h"

namespace tavik::trivariate {

namespace {

struct Batch {
  Int n_nodes;
  const Real *x, *y, *z, *f;
  Int n_eval;
  const Real *x_eval, *y_eval, *z_eval;
  Int n_fit, n_weight, n_cell;
  FitOutputs fit;

  Int run_fit() const {
    return fit_nodal_functions(n_nodes, x, y, z, f, n_fit, n_weight, n_cell, fit);
  }

  Interpolant interpolant() const {
    Interpolant s{};
    s.n_nodes = n_nodes;
    s.x = x;
    s.y = y;
    s.z = z;
    s.f = f;
    s.n_cell = n_cell;
    s.cell_head = fit.cell_head;
    s.node_next = fit.node_next;
    s.grid_min = fit.grid_min;
    s.cell_size = fit.cell_size;
    s.radius_max = *fit.radius_max;
    s.radius_sq = fit.radius_sq;
    s.coef = fit.coef;
    return s;
  }
};

// Status of the fit, 0 after a successful fit.
Int values(const Batch& b, Real* f_eval) {
  const Int status = b.run_fit();
  if (status != kFitOk) return status;
  const Interpolant s = b.interpolant();
  for (Index i = 0; i < b.n_eval; ++i) {
    f_eval[i] = interpolate(s, b.x_eval[i], b.y_eval[i], b.z_eval[i], EvalPath::kBall);
  }
  return kFitOk;
}

// Status of the fit when it fails, otherwise that of the last evaluation
// (0, or 2 when the last point is out of reach of every node).
Int values_and_gradients(const Batch& b, Real* f_eval) {
  Int status = b.run_fit();
  if (status != kFitOk) return status;
  const Interpolant s = b.interpolant();
  const Index n = b.n_eval;
  for (Index i = 0; i < n; ++i) {
    ValueGradient g{0.0, 0.0, 0.0, 0.0};
    status = interpolate_gradient(s, b.x_eval[i], b.y_eval[i], b.z_eval[i], g, EvalPath::kBall);
    if (status == kEvalInvalid) continue;
    f_eval[i] = g.value;
    f_eval[i + n] = g.grad_x;
    f_eval[i + 2 * n] = g.grad_y;
    f_eval[i + 3 * n] = g.grad_z;
  }
  return status;
}

}  // namespace

}  // namespace tavik::trivariate

namespace {

tavik::trivariate::Batch batch(const int* n_nodes, const double* x, const double* y,
                               const double* z, const double* f, const int* n_eval,
                               const double* x_eval, const double* y_eval, const double* z_eval,
                               const int* n_fit, const int* n_weight, const int* n_cell,
                               int* cell_head, int* node_next, double* grid_min, double* cell_size,
                               double* radius_max, double* radius_sq, double* coef) {
  return {*n_nodes, x, y, z, f,
          *n_eval, x_eval, y_eval, z_eval,
          *n_fit, *n_weight, *n_cell,
          {cell_head, node_next, grid_min, cell_size, radius_max, radius_sq, coef}};
}

}  // namespace

TAVIK_EXPORT void shepq3_(const int* n_nodes, const double* x, const double* y, const double* z,
                          const double* f, const int* n_eval, const double* x_eval,
                          const double* y_eval, const double* z_eval, double* f_eval,
                          const int* n_fit, const int* n_weight, const int* n_cell, int* cell_head,
                          int* node_next, double* grid_min, double* cell_size, double* radius_max,
                          double* radius_sq, double* coef, int* status) {
  *status = tavik::trivariate::values(
      batch(n_nodes, x, y, z, f, n_eval, x_eval, y_eval, z_eval, n_fit, n_weight, n_cell, cell_head,
            node_next, grid_min, cell_size, radius_max, radius_sq, coef),
      f_eval);
}

TAVIK_EXPORT void shepq3g_(const int* n_nodes, const double* x, const double* y, const double* z,
                           const double* f, const int* n_eval, const double* x_eval,
                           const double* y_eval, const double* z_eval, double* f_eval,
                           const int* n_fit, const int* n_weight, const int* n_cell, int* cell_head,
                           int* node_next, double* grid_min, double* cell_size, double* radius_max,
                           double* radius_sq, double* coef, int* status) {
  // No f_eval can hold n_eval x 4 entries beyond 2^31 - 1: refused like a
  // bad count of the fit, before anything is written.
  if (*n_eval > 0 && !tavik::entries_fit(4, *n_eval)) {
    *status = tavik::kFitBadArgument;
    return;
  }
  *status = tavik::trivariate::values_and_gradients(
      batch(n_nodes, x, y, z, f, n_eval, x_eval, y_eval, z_eval, n_fit, n_weight, n_cell, cell_head,
            node_next, grid_min, cell_size, radius_max, radius_sq, coef),
      f_eval);
}
