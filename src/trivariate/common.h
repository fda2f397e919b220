// Pieces shared by the trivariate routines: the fixed constants of the fit,
// the largest admissible number of cells per axis, the offset of a cell in
// the column-major head array and the squared distance of two points, always
// summed as ((dx^2 + dy^2) + dz^2).
#ifndef TAVIK_TRIVARIATE_COMMON_H
#define TAVIK_TRIVARIATE_COMMON_H

#include "boundary/conventions.h"
#include "shared/status.h"

namespace tavik::trivariate {

// The head array holds n_cell^3 entries; a caller can only hand over an array
// whose length is a 32-bit count, so n_cell^3 must stay below 2^31. 1290 is
// the largest such n_cell (1290^3 = 2146689000).
constexpr Int max_cells_per_axis = 1290;

inline bool cell_count_ok(Int n_cell) { return n_cell >= 1 && n_cell <= max_cells_per_axis; }

// A cell extent usable for binning: positive and finite (NaN fails too).
inline bool extent_ok(Real size) {
  return size > 0.0 && size <= std::numeric_limits<Real>::max();
}

// 0-based offset of cell (i, j, k), 1-based, i fastest.
inline Index cell_offset(Index i, Index j, Index k, Index n_cell) {
  return (i - 1) + (j - 1) * n_cell + (k - 1) * n_cell * n_cell;
}

inline Real squared_distance(Real dx, Real dy, Real dz) {
  const Real dx2 = dx * dx;
  const Real dy2 = dy * dy;
  const Real dz2 = dz * dz;
  return (dx2 + dy2) + dz2;
}

// Relative tie tolerance of successive squared distances (1e-5 in single
// precision), growth factor of a squared radius at the candidate limit in
// single and in double precision, and the conditioning threshold 2^-26.
constexpr Real tie_tol = single_precision(1e-5);
constexpr Real growth_single = single_precision(1.1);
constexpr Real growth_double = 1.1;
constexpr Real cond_tol = 1.490116119384765625e-8;
constexpr Int max_candidates = 40;
// Coefficients of one nodal function, one column of coef each.
constexpr Int coef_per_node = 9;

}  // namespace tavik::trivariate

#endif  // TAVIK_TRIVARIATE_COMMON_H
