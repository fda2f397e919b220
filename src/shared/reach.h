// Cells of a uniform grid that can hold a node within a given distance of a
// point, per axis, for walks that visit only the cells of a ball instead of
// its bounding box.
//
// A node lies in cell c along an axis when trunc((coordinate - lower edge)
// / cell size) + 1 = c, limited to 1..n. The bounds below are conservative:
// rounding in that division, in the point's offset and in the squared
// distances is covered by a margin of 1e-9 (relative to the cell size and
// to the offsets involved) that is many orders of magnitude wider than the
// rounding, so a cell is left out only when every node it can hold is
// farther away than the reach.
#ifndef TAVIK_SHARED_REACH_H
#define TAVIK_SHARED_REACH_H

#include <limits>

#include "boundary/conventions.h"

namespace tavik {

// Clamped range [lo, hi] of cells along one axis; lo > hi when no cell
// qualifies.
struct CellRange {
  Index lo;
  Index hi;
};

// Bits per axis of a cell key for n cells along it: the least b >= 1 with
// 2^b >= n.
inline Index cell_key_bits(Index n) {
  return n <= 2 ? 1 : 64 - __builtin_clzll(static_cast<unsigned long long>(n - 1));
}

// Reach slightly above radius: at least as large as any distance that the
// computed squared distances could count as below radius^2.
inline Real widened_reach(Real radius) { return radius * (1.0 + 1e-9) + 1e-300; }

// One axis of the grid seen from a point: the point's offset in cells and
// the margin, in cells, for the rounding of offsets and cell indices.
struct AxisReach {
  Real v = 0.0;         // (coordinate - lower edge) / cell size
  Real margin = 0.0;    // in cells
  Real size = 1.0;      // cell size
  Real inv_size = 1.0;  // 1 / cell size
  Index n = 1;          // cells on the axis

  AxisReach() = default;
  AxisReach(Real delta, Real cell_size, Index n_cell, Real reach)
      : v(delta / cell_size), margin(0.0), size(cell_size), inv_size(1.0 / cell_size),
        n(n_cell) {
    margin = 1e-9 * (static_cast<Real>(n_cell) + std::fabs(v) + reach * inv_size + 1.0);
  }

  // Lower bound of the distance along the axis from the point to any node
  // of cell c; the first and the last cell are open towards the outside.
  Real gap(Index c) const {
    Real g = 0.0;
    if (c > 1 && v < static_cast<Real>(c - 1)) {
      g = static_cast<Real>(c - 1) - v;
    } else if (c < n && v > static_cast<Real>(c)) {
      g = v - static_cast<Real>(c);
    }
    g -= margin;
    return g > 0.0 ? g * size : 0.0;
  }

  // Cells along the axis that can hold a node within `half` of the point,
  // clamped to 1..n (lo > hi: none).
  CellRange cells(Real half) const {
    const Real h = half * inv_size;
    Index lo = trunc_saturated(v - h - margin) + 1;
    Index hi = trunc_saturated(v + h + margin) + 1;
    if (lo < 1) lo = 1;
    if (hi > n) hi = n;
    return {lo, hi};
  }
};

// Margin, in cells, for an axis with offset delta of the point from the
// lower edge, n cells of the given size and a reach.
inline Real axis_margin(Real delta, Real size, Index n, Real reach) {
  return 1e-9 * (static_cast<Real>(n) + std::fabs(delta / size) + reach / size + 1.0);
}

// Lower bound of the distance along one axis from the point (offset delta
// from the lower edge) to any cell outside the rings 0..rings around its
// start cell c0, shrunk by the axis margin; infinite when the rings reach
// both ends of the axis. Axes combine as gap = std::min(gap, g), which
// passes over a NaN g.
inline Real gap_outside_rings(Real delta, Real size, Index n, Index c0, Index rings) {
  const Real v = delta / size;
  const Real margin = axis_margin(delta, size, n, 0.0);
  Real gap = std::numeric_limits<Real>::infinity();
  if (c0 - rings > 1) {
    const Real g = (v - static_cast<Real>(c0 - rings - 1) - margin) * size;
    if (g < gap) gap = g;
  }
  if (c0 + rings < n) {
    const Real g = (static_cast<Real>(c0 + rings) - v - margin) * size;
    if (g < gap) gap = g;
  }
  return gap;
}

// Squared lower bound from the smallest gap over the axes, shrunk once more
// for the rounding of squared distances; negative when there is none.
inline Real squared_gap_bound(Real gap) {
  if (!(gap > 0.0)) return -1.0;
  return gap * gap * (1.0 - 1e-9);
}

}  // namespace tavik

#endif  // TAVIK_SHARED_REACH_H
