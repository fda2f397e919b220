// Batch entry point of the m-dimensional family: one fit of the nodes, then
// the interpolated value at each of n_eval points.
//
// x_eval is m x n_eval (one column per point), f_eval has n_eval entries.
// Each point is copied into a buffer taken from the process heap, sized
// n_eval x m reals (one byte when that is 0 or less), held for the call only.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "boundary/export.h"
#include "mdim/mdim.h"
#include "mdim/registration.h"

namespace tavik::mdim {

namespace {
void* obtain_from_process(std::size_t bytes) { return std::malloc(bytes); }
void release_to_process(void* block) { std::free(block); }
}  // namespace

Heap process_heap() { return {&obtain_from_process, &release_to_process}; }

Int fit_and_evaluate(Int n_dim, Int n_nodes, const Real* x, const Real* f, Int n_eval,
                     const Real* x_eval, Real* f_eval, Int n_fit, Int n_weight, Int n_cell,
                     Int row_len, Real& radius_max, const FitArrays& a, Heap heap) {
  // x_eval holds n_dim x n_eval reals: no array holds more than 2^31 - 1.
  if (n_eval > 0 && n_dim > 0 && !entries_fit(n_dim, n_eval)) return kFitBadArgument;
  const Index count = static_cast<Index>(n_eval) * (n_dim > 0 ? n_dim : 0);
  std::size_t bytes = 1;
  if (count > 0) {
    // Beyond this the size is not representable, which counts as exhaustion.
    if (static_cast<std::size_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(Real)) {
      return kFitNoMemory;
    }
    bytes = static_cast<std::size_t>(count) * sizeof(Real);
  }
  Real* buffer = static_cast<Real*>(heap.obtain(bytes));
  if (buffer == nullptr) return kFitNoMemory;

  const Int status = fit(n_dim, n_nodes, x, f, n_fit, n_weight, n_cell, row_len, radius_max, a);
  if (status == kFitOk) {
    const FittedArrays fitted{a.coef,      a.cell_size, a.grid_min,   a.radius_sq,
                              a.cell_head, a.node_next, a.search_work};
    const Index m = n_dim;
    for (Index i = 0; i < n_eval; ++i) {
      std::memcpy(buffer, x_eval + i * m, static_cast<std::size_t>(m) * sizeof(Real));
      f_eval[i] = value(n_dim, n_nodes, buffer, x, f, n_cell, radius_max, fitted, EvalPath::kBall);
    }
  }
  heap.release(buffer);
  return status;
}

}  // namespace tavik::mdim

TAVIK_EXPORT void shepqm_(const int* n_dim, const int* n_nodes, const double* x,
                          const double* f, const int* n_eval, const double* x_eval,
                          double* f_eval, const int* n_fit, const int* n_weight,
                          const int* n_cell, double* radius_max, int* status,
                          const int* row_len, double* coef, double* cell_size,
                          double* grid_min, double* radius_sq, int* cell_head, int* node_next,
                          double* work_rows, double* search_work) {
  const tavik::mdim::FitArrays arrays{coef,      cell_size, grid_min,  radius_sq,
                                      cell_head, node_next, work_rows, search_work};
  *status = tavik::mdim::fit_and_evaluate(*n_dim, *n_nodes, x, f, *n_eval, x_eval, f_eval,
                                          *n_fit, *n_weight, *n_cell, *row_len, *radius_max,
                                          arrays, tavik::mdim::process_heap());
}
