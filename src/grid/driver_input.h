// Checks of the grid drivers' R arguments that both drivers make: the part
// of their validation sequence that follows their own object checks, then
// integer storage of the level counts and block sizes, positive counts,
// block sizes that match the counts, and numeric storage of the points.
// Each failure raises an R error; objects that a check creates are
// protected and counted in *n_protected, so the caller releases them with
// its own single unprotect.
//
// A callback runs R code that may assign into the very vectors the driver
// was given (R passes them to .Call without a copy). So the drivers read
// the counts from their own copies, and hold a second reference to every
// argument while they run: R copies a vector that is referenced twice
// before changing it, so such an assignment changes a copy, never what the
// driver reads.
//
// Nothing here owns a resource with a destructor: R errors unwind these
// frames by a long jump.
#ifndef TAVIK_GRID_DRIVER_INPUT_H
#define TAVIK_GRID_DRIVER_INPUT_H

#include "grid/registration.h"

namespace tavik::grid {

// A new point holder in place of one that a callback kept, protected at
// index in place of the old one; returns its data.
double* renewed_holder(SEXP* holder, PROTECT_INDEX index);

// F, the counts and Xout once both drivers' own object checks have passed.
struct GridShape {
  SEXP values;  // F in double storage
  SEXP dim;     // dimension attribute of Xout
  int d;        // number of dimensions
  const int* n_lev;   // the driver's own copies of nLev and nStar
  const int* n_star;
  SEXP held;          // the list holding the second references
};

// The checks both drivers make first, in this order: F, nLev and nStar
// vectors, xLev a list (when list_first; the weight driver checks it later,
// with its own test), Xout a matrix, the callback (named callback_name in
// the message) a function and rho an environment; then F converted to
// double storage, the lengths of nStar and xLev, the number of columns of
// Xout, d >= 1, integer counts and block sizes that match them. The
// arguments are held (see above) from here on.
GridShape checked_shape(SEXP F, SEXP nLev, SEXP nStar, SEXP xLev, bool list_first, SEXP Xout,
                        SEXP callback, const char* callback_name, SEXP rho, int* n_protected);

// x (named name in messages) as an integer vector: integer storage is used
// as it is, double storage holding whole numbers in the integer range is
// converted; anything else is an R error.
SEXP integer_counts(SEXP x, const char* name, int* n_protected);

// Requires n_lev[0..d) >= 1 and n_star[0] = 1, n_star[j+1] = n_star[j] * n_lev[j]
// (products in 64 bits, so an overflowing product is a mismatch).
void check_block_sizes(const int* n_lev, const int* n_star, int d);

// Drops the second references of checked_shape(): called just before the
// driver's unprotect, so that later assignments by the caller need no copy.
void release_arguments(const GridShape& shape);

// Xout as a double matrix: double storage as it is, integer or logical
// storage converted; anything else is an R error.
SEXP double_points(SEXP Xout, int* n_protected);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_DRIVER_INPUT_H
