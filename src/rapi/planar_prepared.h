// Private .Call entry points of the planar family for the R layer's
// prepared interpolant (rapi/prepared_calls.h describes the lists). They
// are registered with R but are not part of the library's export table.
#ifndef TAVIK_RAPI_PLANAR_PREPARED_H
#define TAVIK_RAPI_PLANAR_PREPARED_H

#include <Rinternals.h>

extern "C" {
SEXP tavik_planar_prepare(SEXP x, SEXP f, SEXP n_cell);
SEXP tavik_planar_fit_nodes(SEXP prepared, SEXP n_fit, SEXP n_weight, SEXP first, SEXP last);
SEXP tavik_planar_finish(SEXP prepared, SEXP radius_sq, SEXP coef);
SEXP tavik_planar_evaluate(SEXP prepared, SEXP points, SEXP gradient, SEXP index);
SEXP tavik_planar_evaluate_guarded(SEXP prepared, SEXP points, SEXP gradient, SEXP grow,
                                   SEXP index);
SEXP tavik_planar_index(SEXP prepared, SEXP points);
SEXP tavik_planar_fit_tile(SEXP tile, SEXP n_fit, SEXP n_weight, SEXP which);
SEXP tavik_planar_index_order(SEXP prepared);
SEXP tavik_planar_index_gather(SEXP prepared, SEXP tree_order);
SEXP tavik_planar_finish_tree(SEXP prepared, SEXP radius_sq, SEXP coef, SEXP tree_order,
                              SEXP tree_boxes, SEXP gathered);
}

#define TAVIK_PLANAR_PRIVATE_CALL_ROUTINES(X) \
  X(tavik_planar_prepare, 3)                  \
  X(tavik_planar_fit_nodes, 5)                \
  X(tavik_planar_finish, 3)                   \
  X(tavik_planar_evaluate, 4)                 \
  X(tavik_planar_evaluate_guarded, 5)         \
  X(tavik_planar_index, 2)                    \
  X(tavik_planar_fit_tile, 4)                 \
  X(tavik_planar_index_order, 1)              \
  X(tavik_planar_index_gather, 2)             \
  X(tavik_planar_finish_tree, 6)

#endif  // TAVIK_RAPI_PLANAR_PREPARED_H
