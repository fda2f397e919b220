// Registration rows of the trivariate family: declarations of its exported
// routines and an X-macro list that rapi/init.cpp expands into R's
// registration table.
//   X(name, argument types...)  for .C routines (INTSXP or REALSXP per argument)
//   X(name, number of arguments) for .Call routines
#ifndef TAVIK_TRIVARIATE_REGISTRATION_H
#define TAVIK_TRIVARIATE_REGISTRATION_H

extern "C" {
// The scalars and arrays are passed as pointers because .C hands a routine the address of each
// vector's data. The arguments without const are the results: the grid in cell_head, node_next,
// grid_min and cell_size, which the later routines take as input, and the status.
void store3_(const int* n_nodes, const double* x, const double* y, const double* z,
             const int* n_cell, int* cell_head, int* node_next, double* grid_min,
             double* cell_size, int* status);
// node_next is writable here although the rest of the grid is const: a node is marked by negating
// its link, node_next[m - 1] for node m, and the search for the nearest unmarked node leaves its
// mark there. Repeated calls on the same arrays therefore depend on the marks of earlier ones.
void getnp3_(const int* n_nodes, const double* query_x, const double* query_y,
             const double* query_z, const double* x, const double* y, const double* z,
             const int* n_cell, const int* cell_head, int* node_next, const double* grid_min,
             const double* cell_size, int* nearest_node, double* nearest_dist_sq);
// Exposes a single equation of the nodal fit. The scales and the radius come from the caller, and
// row must have room for ten values: nine factors and the right-hand side.
void setup3_(const double* center_x, const double* center_y, const double* center_z,
             const double* center_f, const double* other_x, const double* other_y,
             const double* other_z, const double* other_f, const double* linear_scale,
             const double* quadratic_scale, const double* fit_radius, double* row);
// Takes the grid arrays as writable storage, unlike getnp3_, so a caller must not count on their
// earlier contents surviving. The grid, radii and coefficients it leaves are what qs3val_ and
// qs3grd_ expect, together with the same nodes and n_cell.
void qshep3_(const int* n_nodes, const double* x, const double* y, const double* z,
             const double* f, const int* n_fit, const int* n_weight, const int* n_cell,
             int* cell_head, int* node_next, double* grid_min, double* cell_size,
             double* radius_max, double* radius_sq, double* coef, int* status);
// Gives its result as the function value and has no status argument, unlike the other routines
// here. The grid and the fit are const, node_next included, so an evaluation cannot mark nodes as
// a search does.
double qs3val_(const double* x_eval, const double* y_eval, const double* z_eval,
               const int* n_nodes, const double* x, const double* y, const double* z,
               const double* f, const int* n_cell, const int* cell_head, const int* node_next,
               const double* grid_min, const double* cell_size, const double* radius_max,
               const double* radius_sq, const double* coef);
// Takes the arguments of qs3val_ in the same order and then adds its outputs: one value, three
// partial derivatives and a status. Keep the shared part in step when either list changes.
void qs3grd_(const double* x_eval, const double* y_eval, const double* z_eval,
             const int* n_nodes, const double* x, const double* y, const double* z,
             const double* f, const int* n_cell, const int* cell_head, const int* node_next,
             const double* grid_min, const double* cell_size, const double* radius_max,
             const double* radius_sq, const double* coef, double* interp_value, double* grad_x,
             double* grad_y, double* grad_z, int* status);
// Combines the node arguments of qshep3_ with n_eval evaluation points and their results in
// f_eval. The caller also supplies the storage for the grid and the fit, and can read both
// afterwards.
void shepq3_(const int* n_nodes, const double* x, const double* y, const double* z,
             const double* f, const int* n_eval, const double* x_eval, const double* y_eval,
             const double* z_eval, double* f_eval, const int* n_fit, const int* n_weight,
             const int* n_cell, int* cell_head, int* node_next, double* grid_min,
             double* cell_size, double* radius_max, double* radius_sq, double* coef,
             int* status);
// Has the same 21 parameters in the same order as shepq3_, so the two rows of the list below must
// carry identical types.
void shepq3g_(const int* n_nodes, const double* x, const double* y, const double* z,
              const double* f, const int* n_eval, const double* x_eval, const double* y_eval,
              const double* z_eval, double* f_eval, const int* n_fit, const int* n_weight,
              const int* n_cell, int* cell_head, int* node_next, double* grid_min,
              double* cell_size, double* radius_max, double* radius_sq, double* coef,
              int* status);
}

// Argument types, in order: n_nodes, points and nodes as REALSXP, counts and
// node-index arrays as INTSXP.
#define TAVIK_TRIVARIATE_C_ROUTINES(X)                                                       \
  X(store3_, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP,    \
    INTSXP)                                                                                  \
  X(getnp3_, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP,   \
    INTSXP, REALSXP, REALSXP, INTSXP, REALSXP)                                               \
  X(setup3_, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP,         \
    REALSXP, REALSXP, REALSXP, REALSXP)                                                      \
  X(qshep3_, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, INTSXP,     \
    INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP)                             \
  X(qs3val_, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP,  \
    INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP)                             \
  X(qs3grd_, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP,  \
    INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP,  \
    REALSXP, INTSXP)                                                                         \
  X(shepq3_, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP,  \
    REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP,     \
    REALSXP, INTSXP)                                                                         \
  X(shepq3g_, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP, \
    REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP,     \
    REALSXP, INTSXP)
// The family has no .Call routines, so the list ignores X and expands to nothing. It is still
// defined so that a table which expands both kinds of list compiles without a special case.
#define TAVIK_TRIVARIATE_CALL_ROUTINES(X)

#endif  // TAVIK_TRIVARIATE_REGISTRATION_H
