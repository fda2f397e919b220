// Registration rows of the mdim family: declarations of its exported
// routines and an X-macro list that rapi/init.cpp expands into R's
// registration table.
//   X(name, argument types...)  for .C routines (INTSXP or REALSXP per argument)
//   X(name, number of arguments) for .Call routines
//
// Every routine but givensm_ ends with the same block of nine arrays:
// row_len, coef, cell_size, grid_min, radius_sq, cell_head, node_next,
// work_rows, search_work (rotatem_ and setupm_ take the total cell count
// right after row_len). Members a routine does not read are still accepted
// at their positions and never dereferenced.
#ifndef TAVIK_MDIM_REGISTRATION_H
#define TAVIK_MDIM_REGISTRATION_H

extern "C" {
// The const qualifiers show which arrays a routine fills: here status and the grid itself
// (cell_size, grid_min, cell_head, node_next). getnpm_ takes the first three of these as const
// input, so the grid has to be built before any search.
void storem_(const int* n_dim, const int* n_nodes, const double* x, const int* n_cell,
             int* status, const int* row_len, const double* coef, double* cell_size,
             double* grid_min, const double* radius_sq, int* cell_head, int* node_next,
             const double* work_rows, const double* search_work);
// node_next is writable because the searches mark a node by negating its link, which keeps
// repeated calls from returning it again. The caller turns the signs back when a sequence ends, as
// fold_node() does.
void getnpm_(const int* n_dim, const int* n_nodes, const double* x, const int* center,
             const int* n_cell, int* nearest_node, double* nearest_dist_sq, const int* row_len,
             const double* coef, const double* cell_size, const double* grid_min,
             const double* radius_sq, const int* cell_head, int* node_next,
             const double* work_rows, double* search_work);
// Both entries are passed by reference into givens(), which works on them in place. The rotation
// is then applied only to the entries after this pair, as in NodeSystem::reduce().
void givensm_(double* first_entry, double* second_entry, double* cos_rot, double* sin_rot);
// Positions are 1-based into work_rows taken as one flat array. With n_dim = 2 a column has 6
// entries, so rotating column 6 against column 1 after their first entries takes n_elem 5,
// first_pos 2 and second_pos 6*5 + 2 = 32.
void rotatem_(const int* n_elem, const double* cos_rot, const double* sin_rot,
              const int* first_pos, const int* second_pos, const int* n_dim, const int* row_len,
              const int* cell_total, const double* coef, const double* cell_size,
              const double* grid_min, const double* radius_sq, const int* cell_head,
              const int* node_next, double* work_rows, const double* search_work);
// Writes one equation at row_pos, weighted by (radius - dist) / (radius * dist). In one dimension
// with offset 2, radius 4 and both scales 1 the weight is 0.25, giving 1, 0.5 and a quarter of the
// difference in f. A neighbour at distance 0 or not inside the radius gives a row of zeros.
void setupm_(const int* n_dim, const int* n_nodes, const double* x, const double* f,
             const int* center, const int* other, const double* linear_scale,
             const double* quadratic_scale, const double* fit_radius, const int* row_pos,
             const int* row_len, const int* cell_total, const double* coef,
             const double* cell_size, const double* grid_min, const double* radius_sq,
             const int* cell_head, const int* node_next, double* work_rows,
             const double* search_work);
// qsmval_ reads radius_max, coef, radius_sq and the grid arrays as const, so this call has to fill
// them first, for the same x, f and n_cell. Ties shift the counts in fold_node(): with n_fit =
// n_weight = 3 and squared distances 1, 2, 3, 3, 5 the radius is taken at 5, leaving four
// equations and a mean square of 9/4 = 2.25.
void qshepm_(const int* n_dim, const int* n_nodes, const double* x, const double* f,
             const int* n_fit, const int* n_weight, const int* n_cell, double* radius_max,
             int* status, const int* row_len, double* coef, double* cell_size, double* grid_min,
             double* radius_sq, int* cell_head, int* node_next, double* work_rows,
             double* search_work);
// The one routine here with a function result, and the one that takes row_len as writable.
double qsmval_(const int* n_dim, const int* n_nodes, const double* point, const double* x,
               const double* f, const int* n_cell, const double* radius_max, int* row_len,
               const double* coef, const double* cell_size, const double* grid_min,
               const double* radius_sq, const int* cell_head, const int* node_next,
               const double* work_rows, double* search_work);
// Takes the arguments of qshepm_ plus the evaluation points, with f_eval as the added output.
void shepqm_(const int* n_dim, const int* n_nodes, const double* x, const double* f,
             const int* n_eval, const double* x_eval, double* f_eval, const int* n_fit,
             const int* n_weight, const int* n_cell, double* radius_max, int* status,
             const int* row_len, double* coef, double* cell_size, double* grid_min,
             double* radius_sq, int* cell_head, int* node_next, double* work_rows,
             double* search_work);
}

// The types must follow the declarations above position by position, INTSXP for int* and REALSXP
// for double*, since the compiler does not compare the two. A changed parameter has to be changed
// in both places.
#define TAVIK_MDIM_C_ROUTINES(X)                                                          \
  X(storem_, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP,  \
    REALSXP, INTSXP, INTSXP, REALSXP, REALSXP)                                            \
  X(getnpm_, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP, REALSXP,   \
    REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP)                          \
  X(givensm_, REALSXP, REALSXP, REALSXP, REALSXP)                                         \
  X(rotatem_, INTSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP,  \
    REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP)                          \
  X(setupm_, INTSXP, INTSXP, REALSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, \
    INTSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, REALSXP,  \
    REALSXP)                                                                              \
  X(qshepm_, INTSXP, INTSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP,   \
    INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP)         \
  X(qsmval_, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, INTSXP, REALSXP, \
    REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP)                          \
  X(shepqm_, INTSXP, INTSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, INTSXP, INTSXP,  \
    INTSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP,  \
    REALSXP, REALSXP)
// Empty because this family has no .Call routines; expanding it adds no rows to the table.
#define TAVIK_MDIM_CALL_ROUTINES(X)

#endif  // TAVIK_MDIM_REGISTRATION_H
