// Private .Call entry points of the node checks (shared/node_checks.h) for
// the R layer; registered with R, not part of the library's export table.
#ifndef TAVIK_SHARED_NODE_CHECKS_CALLS_H
#define TAVIK_SHARED_NODE_CHECKS_CALLS_H

#include <Rinternals.h>

extern "C" {
SEXP tavik_has_equal_rows(SEXP x);
SEXP tavik_rows_sharing_cells(SEXP x, SEXP lo, SEXP step, SEXP shift);
SEXP tavik_column_bounds(SEXP x);
SEXP tavik_cell_crowding(SEXP x, SEXP lo, SEXP size, SEXP n_cell);
}

#define TAVIK_SHARED_PRIVATE_CALL_ROUTINES(X) \
  X(tavik_has_equal_rows, 1)                  \
  X(tavik_rows_sharing_cells, 4)              \
  X(tavik_column_bounds, 1)                   \
  X(tavik_cell_crowding, 4)

#endif  // TAVIK_SHARED_NODE_CHECKS_CALLS_H
