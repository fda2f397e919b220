// Internal interface of the m-dimensional modified quadratic Shepard family.
//
// Layouts shared by every routine of the family (m = n_dim):
//   x          m x n_nodes, column k holds the coordinates of node k
//   cell_head  n_cell^m list heads, cell (i_1, ..., i_m) at element
//              sum_j (i_j - 1) * n_cell^(j-1) counted from 0 (first axis fastest)
//   node_next  per node the next node of its cell; the tail links to itself;
//              a negated entry marks the node during a search sequence
//   coef       n_nodes x nq with nq = m(m+3)/2, one row per node: quadratic
//              terms (1,1), (1,2), (2,2), (1,3), ... first, then the m linear ones
//   work_rows  row_len x row_len with row_len = (m+1)(m+2)/2, one equation per column
//
// The exported adapters (grid.cpp, rows.cpp, fit.cpp, evaluation.cpp,
// batch.cpp) only dereference their scalar arguments and forward to these.
#ifndef TAVIK_MDIM_MDIM_H
#define TAVIK_MDIM_MDIM_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "boundary/conventions.h"
#include "shared/status.h"

namespace tavik::mdim {

// Tie test of two consecutive squared distances: (d_new - d_prev)/d_prev < tie_tol.
constexpr Real tie_tol = single_precision(1e-5);
// Enlarges a squared distance when the candidate limit comes before a radius.
constexpr Real radius_growth = 1.1;
// A system is well conditioned when min |diagonal| * fit radius >= cond_tol.
constexpr Real cond_tol = 0.01;
// Room of the per-node candidate list.
constexpr Int candidate_capacity = 100;
// Diagonal entry of a damping row.
constexpr Real damping_value = 1.0;

constexpr Index max_cells = 2147483647;  // 2^31 - 1

// n_cell^n_dim, or -1 when n_dim < 1, n_cell < 1 or the count exceeds 2^31 - 1.
inline Index cell_count(Int n_dim, Int n_cell) {
  if (n_dim < 1 || n_cell < 1) return -1;
  if (n_cell == 1) return 1;  // any n_dim; otherwise the loop below ends within 31 steps
  Index total = 1;
  for (Int j = 0; j < n_dim; ++j) {
    total *= n_cell;
    if (total > max_cells) return -1;
  }
  return total;
}

// Cell of a coordinate along one axis, trunc(q + 1.0) limited to 1..n_cell.
// The lower limit only matters for non-finite coordinates.
inline Index node_cell(Real offset, Real cell_size, Index n_cell) {
  Index c = trunc_saturated(offset / cell_size + 1.0);
  if (c > n_cell) c = n_cell;
  if (c < 1) c = 1;
  return c;
}

// Highest cell along one axis that can hold a node at most `offset` above
// the grid corner, with q = offset / cell_size:
// trunc(q) + 1, or the cell node_cell() bins such a node into when q + 1.0
// rounds up to the next whole number (q just below a cell boundary).
inline Index reach_cell(Real offset, Real cell_size, Index n_cell) {
  return std::max(cell_of(offset / cell_size, n_cell), node_cell(offset, cell_size, n_cell));
}

// (m + 1)(m + 2)/2, the length of one least-squares equation.
inline Index row_length(Index n_dim) { return (n_dim + 1) * (n_dim + 2) / 2; }

// Clamps a 64-bit count to the 32-bit range of the boundary.
inline Int saturate_int(Index v) {
  if (v > 2147483647) return 2147483647;
  if (v < -2147483647 - 1) return -2147483647 - 1;
  return static_cast<Int>(v);
}

// --- cell grid and search (grid.cpp) ---

// Builds the cell grid; returns the status (0, 1 bad count, 2 zero extent).
Int store(Int n_dim, Int n_nodes, const Real* x, Int n_cell, Real* cell_size, Real* grid_min,
          Int* cell_head, Int* node_next);

struct Nearest {
  Int node;      // 0 when there is none
  Real dist_sq;  // 0 when there is none
};

// Nearest unmarked node to node `center`; marks it. search_work holds 5*n_dim reals.
Nearest next_nearest(Int n_dim, const Real* x, Int center, Int n_cell, const Real* cell_size,
                     const Real* grid_min, const Int* cell_head, Int* node_next,
                     Real* search_work);

// --- rows (rows.cpp); the rotations are in shared/rotation.h ---

// Writes the weighted equation of (center, other) into row[0 .. nq].
void write_row(Int n_dim, const Real* x, const Real* f, Int center, Int other,
               Real linear_scale, Real quadratic_scale, Real fit_radius, Real* row);

// --- fit (fit.cpp) ---

struct FitArrays {
  Real* coef;
  Real* cell_size;
  Real* grid_min;
  Real* radius_sq;
  Int* cell_head;
  Int* node_next;
  Real* work_rows;
  Real* search_work;
  // Squared neighbour bound carried from node to node (see
  // shared/bounded_neighbours.h); null: none.
  Real* reach_hint = nullptr;
};

// How each node's neighbours are collected: kGathered from one walk over
// the cells around the node (the default), kCellByCell by one
// next_nearest() search per neighbour. Both give the same neighbours in the
// same order and leave the same search_work.
enum class SearchPath { kGathered, kCellByCell };

// Outcome of the fit of one node.
struct NodeFit {
  Int status = kFitOk;
  bool radius_fixed = false;  // radius_sq holds the squared radius of influence
  Real radius_sq = 0.0;
};

// Fits node k (1-based) on a built, unmarked grid (the arrays of `a`
// except coef and radius_sq; limit = min(n_nodes - 1, 100)). On success
// its coefficients go to coef_row[(t - 1) * coef_stride], t = 1..nq, and
// the grid is left unmarked; on failure node k and its neighbours stay
// marked. After the last node (k = n_nodes) search_work holds what the
// plain searches leave.
NodeFit fit_node(Int k, Int n_dim, Int n_nodes, const Real* x, const Real* f, Int n_fit,
                 Int n_weight, Int n_cell, Index limit, Index row_len, const FitArrays& a,
                 Real* coef_row, Index coef_stride, SearchPath path = SearchPath::kGathered);

// Full fit; returns the status, writes radius_max only on success.
Int fit(Int n_dim, Int n_nodes, const Real* x, const Real* f, Int n_fit, Int n_weight,
        Int n_cell, Int row_len, Real& radius_max, const FitArrays& a,
        SearchPath path = SearchPath::kGathered);

// --- evaluation (evaluation.cpp) ---

struct FittedArrays {
  const Real* coef;
  const Real* cell_size;
  const Real* grid_min;
  const Real* radius_sq;
  const Int* cell_head;
  const Int* node_next;
  Real* search_work;  // 3*n_dim reals of scratch
};

// Cells an evaluation walks: kBox every cell of the box of half-width
// radius_max around the point (the default, for any radius_max a caller
// passes), kBall only those that reach within radius_max of it. The two give
// the same bits, and leave the same search_work, when no squared radius
// exceeds radius_max^2, as after a fit; shepqm_, which evaluates its own
// fit, takes kBall.
enum class EvalPath { kBall, kBox };

// Interpolated value at `point`; 0 for bad arguments or a point no radius covers.
Real value(Int n_dim, Int n_nodes, const Real* point, const Real* x, const Real* f, Int n_cell,
           Real radius_max, const FittedArrays& a, EvalPath path = EvalPath::kBox);

// --- batch (batch.cpp) ---

// The heap used for the point buffer; tests substitute one that fails.
struct Heap {
  void* (*obtain)(std::size_t bytes);
  void (*release)(void* block);
};
Heap process_heap();

// Fit, then evaluation at n_eval points; returns the status.
Int fit_and_evaluate(Int n_dim, Int n_nodes, const Real* x, const Real* f, Int n_eval,
                     const Real* x_eval, Real* f_eval, Int n_fit, Int n_weight, Int n_cell,
                     Int row_len, Real& radius_max, const FitArrays& a, Heap heap);

}  // namespace tavik::mdim

#endif  // TAVIK_MDIM_MDIM_H
