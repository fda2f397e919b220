// Equal rows and rows sharing cells, through a hash table of row numbers
// (open addressing, at most half full) over the rows' values.
#include "shared/node_checks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavik::shared {

namespace {

// Hash table of row numbers keyed by d values per row, read through
// value(row, j).
template <class Value>
class RowTable {
 public:
  RowTable(Index n, Index d, Value value) : d_(d), value_(value) {
    Index size = 16;
    while (size < 2 * n) size *= 2;
    mask_ = static_cast<std::uint64_t>(size - 1);
    slots_.assign(static_cast<std::size_t>(size), -1);
  }

  // Row number of an earlier row with the same values as row r, or -1
  // (r is then entered).
  Index find_or_add(Index r) {
    std::uint64_t h = hash(r) & mask_;
    for (;;) {
      const Index s = slots_[h];
      if (s < 0) {
        slots_[h] = r;
        return -1;
      }
      if (same(s, r)) return s;
      h = (h + 1) & mask_;
    }
  }

 private:
  std::uint64_t hash(Index r) const {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (Index j = 0; j < d_; ++j) {
      Real v = value_(r, j);
      if (v == 0.0) v = 0.0;  // -0 hashes as 0
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      h *= 0xff51afd7ed558ccdULL;
      h ^= h >> 33;
    }
    return h;
  }
  bool same(Index a, Index b) const {
    for (Index j = 0; j < d_; ++j) {
      if (!(value_(a, j) == value_(b, j))) return false;
    }
    return true;
  }

  Index d_;
  Value value_;
  std::uint64_t mask_ = 0;
  std::vector<Index> slots_;
};

}  // namespace

bool has_equal_rows(Index n, Index d, const Real* x) {
  auto value = [x, n](Index r, Index j) { return x[r + j * n]; };
  RowTable<decltype(value)> table(n, d, value);
  for (Index r = 0; r < n; ++r) {
    if (table.find_or_add(r) >= 0) return true;
  }
  return false;
}

void mark_rows_sharing_cells(Index n, Index d, const Real* x, const Real* lo, const Real* step,
                             Real shift, int* shared) {
  std::vector<Real> cells(static_cast<std::size_t>(n * d));
  for (Index j = 0; j < d; ++j) {
    for (Index r = 0; r < n; ++r) {
      cells[r + j * n] = std::floor((x[r + j * n] - lo[j]) / step[j] + shift);
    }
  }
  const Real* c = cells.data();
  auto value = [c, n](Index r, Index j) { return c[r + j * n]; };
  RowTable<decltype(value)> table(n, d, value);
  for (Index r = 0; r < n; ++r) shared[r] = 0;
  for (Index r = 0; r < n; ++r) {
    const Index earlier = table.find_or_add(r);
    if (earlier >= 0) shared[earlier] = shared[r] = 1;
  }
}

bool column_bounds(Index n, Index d, const Real* x, Real* lower, Real* upper) {
  for (Index j = 0; j < d; ++j) {
    const Real* col = x + j * n;
    for (Index r = 0; r < n; ++r) {
      if (std::isnan(col[r])) return false;
    }
  }
  for (Index j = 0; j < d; ++j) {
    const Real* col = x + j * n;
    Real lo = n > 0 ? col[0] : INFINITY;
    Real hi = n > 0 ? col[0] : -INFINITY;
    for (Index r = 1; r < n; ++r) {
      if (col[r] < lo) lo = col[r];
      if (col[r] > hi) hi = col[r];
    }
    lower[j] = lo;
    upper[j] = hi;
  }
  return true;
}

Real cell_crowding(Index n, Index d, const Real* x, const Real* lo, const Real* size,
                   Index n_cell, Index max_cells) {
  Real cells = 1.0;
  for (Index j = 0; j < d; ++j) cells *= static_cast<Real>(n_cell);
  if (n < 1 || cells > static_cast<Real>(max_cells)) return -1.0;
  const Index total = static_cast<Index>(cells);
  const Real top = static_cast<Real>(n_cell - 1);
  std::vector<std::int32_t> counts(static_cast<std::size_t>(total), 0);
  for (Index r = 0; r < n; ++r) {
    // Cell number as a double, last axis most significant.
    Real cell = 0.0;
    for (Index j = d - 1; j >= 0; --j) {
      const Real i = std::fmin(std::floor((x[r + j * n] - lo[j]) / size[j]), top);
      cell = cell * static_cast<Real>(n_cell) + i;
    }
    if (cell >= 0.0 && cell < cells) ++counts[static_cast<std::size_t>(cell)];
  }
  std::int64_t squares = 0;
  for (Index c = 0; c < total; ++c) squares += static_cast<std::int64_t>(counts[c]) * counts[c];
  return static_cast<Real>(squares) / static_cast<Real>(n);
}

}  // namespace tavik::shared
