// Registration rows of the planar family: declarations of its exported
// routines and an X-macro list that rapi/init.cpp expands into R's
// registration table.
//   X(name, argument types...)  for .C routines (INTSXP or REALSXP per argument)
//   X(name, number of arguments) for .Call routines
#ifndef TAVIK_PLANAR_REGISTRATION_H
#define TAVIK_PLANAR_REGISTRATION_H

extern "C" {
// Scalars are passed as pointers because .C hands a routine the addresses of R vectors. The
// store2_ row in the list below repeats the signature by position, int as INTSXP and double as
// REALSXP, so a change here must be made there too. The caller allocates the outputs: n_cell *
// n_cell integers for cell_head (9 for n_cell = 3) and n_nodes for node_next.
void store2_(const int* n_nodes, const double* x, const double* y, const int* n_cell,
             int* cell_head, int* node_next, double* x_min, double* y_min, double* cell_dx,
             double* cell_dy, int* status);
// node_next is not const, unlike cell_head, because a mark is the sign of a link. To step on to
// the next nearest node, pass in the node_next that the previous call returned.
void getnp2_(const double* query_x, const double* query_y, const double* x, const double* y,
             const int* n_nodes, const int* n_cell, const int* cell_head, int* node_next,
             const double* x_min, const double* y_min, const double* cell_dx,
             const double* cell_dy, int* nearest_node, double* nearest_dist_sq);
// The four arguments are non-const, so the two entries may be overwritten in place. In the sign
// convention of Factor's rotations, cos 0.6 and sin 0.8 take (3, 4) to (0.6*3 + 0.8*4, 0.6*4 -
// 0.8*3) = (5, 0).
void givens_(double* first_entry, double* second_entry, double* cos_rot, double* sin_rot);
// Both vectors need n_elem entries and are updated in place.
void rotate_(const int* n_elem, const double* cos_rot, const double* sin_rot, double* first_vec,
             double* second_vec);
// linear_scale comes before quadratic_scale, the reverse of solve() in the node fit; both are
// double pointers, so a swap compiles. By the node fit's formula, offset (3, 4) with radius 10 has
// distance 5 and weight ((10 - 5) / 10) / 5 = 0.1.
void setup2_(const double* center_x, const double* center_y, const double* center_f,
             const double* other_x, const double* other_y, const double* other_f,
             const double* linear_scale, const double* quadratic_scale,
             const double* fit_radius, double* row);
// The caller sizes coef for five reals per node, 500 for 100 nodes; the node fit orders them as
// three quadratic terms, then two linear ones.
void qshep2_(const int* n_nodes, const double* x, const double* y, const double* f,
             const int* n_fit, const int* n_weight, const int* n_cell, int* cell_head,
             int* node_next, double* x_min, double* y_min, double* cell_dx, double* cell_dy,
             double* radius_max, double* radius_sq, double* coef, int* status);
// The grid and fit arrays are const here, so evaluation sets no marks. There is no status
// argument; the function result is the sole output.
double qs2val_(const double* x_eval, const double* y_eval, const int* n_nodes, const double* x,
               const double* y, const double* f, const int* n_cell, const int* cell_head,
               const int* node_next, const double* x_min, const double* y_min,
               const double* cell_dx, const double* cell_dy, const double* radius_max,
               const double* radius_sq, const double* coef);
// The first sixteen parameters match qs2val_ in type and order; the value, both gradient parts and
// the status follow as outputs.
void qs2grd_(const double* x_eval, const double* y_eval, const int* n_nodes, const double* x,
             const double* y, const double* f, const int* n_cell, const int* cell_head,
             const int* node_next, const double* x_min, const double* y_min,
             const double* cell_dx, const double* cell_dy, const double* radius_max,
             const double* radius_sq, const double* coef, double* interp_value,
             double* grad_x, double* grad_y, int* status);
// Takes the nodes and the evaluation points in one call, with f_eval as output. The grid, radii
// and coefficients are also caller-allocated arguments, sized as for qshep2_.
void shepq2_(const int* n_nodes, const double* x, const double* y, const double* f,
             const int* n_eval, const double* x_eval, const double* y_eval, double* f_eval,
             const int* n_fit, const int* n_weight, const int* n_cell, int* cell_head,
             int* node_next, double* x_min, double* y_min, double* cell_dx, double* cell_dy,
             double* radius_max, double* radius_sq, double* coef, int* status);
// Same argument types in the same order as shepq2_, so a type check cannot tell a call to one from
// a call to the other.
void shepq2g_(const int* n_nodes, const double* x, const double* y, const double* f,
              const int* n_eval, const double* x_eval, const double* y_eval, double* f_eval,
              const int* n_fit, const int* n_weight, const int* n_cell, int* cell_head,
              int* node_next, double* x_min, double* y_min, double* cell_dx, double* cell_dy,
              double* radius_max, double* radius_sq, double* coef, int* status);
}

// The nodal-function coefficients and fit arrays keep the fit's layout:
// 5 x n_nodes reals for coef, n_cell x n_cell integers for cell_head.
// qs2val_ returns its value as a function result, which .C does not pass
// back; from R the value is obtained through qs2grd_ or shepq2_.
#define TAVIK_PLANAR_C_ROUTINES(X)                                                          \
  X(store2_, INTSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP,   \
    REALSXP, INTSXP)                                                                        \
  X(getnp2_, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP,   \
    REALSXP, REALSXP, REALSXP, INTSXP, REALSXP)                                             \
  X(givens_, REALSXP, REALSXP, REALSXP, REALSXP)                                            \
  X(rotate_, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP)                                    \
  X(setup2_, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP,        \
    REALSXP, REALSXP)                                                                       \
  X(qshep2_, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, INTSXP,     \
    REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP)                  \
  X(qs2val_, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP,   \
    REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP)                          \
  X(qs2grd_, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP,   \
    REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP,        \
    REALSXP, INTSXP)                                                                        \
  X(shepq2_, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP,  \
    INTSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP,   \
    REALSXP, INTSXP)                                                                        \
  X(shepq2g_, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, \
    INTSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP,  \
    REALSXP, INTSXP)
// Expands to no rows, as the routines above are registered for .C; the empty definition still lets
// a table expand it.
#define TAVIK_PLANAR_CALL_ROUTINES(X)

#endif  // TAVIK_PLANAR_REGISTRATION_H
