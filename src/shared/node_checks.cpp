// Equal rows and rows sharing cells, through hash tables of row numbers
// over the rows' values. The rows are first grouped by the top bits of
// their hashes (a stable counting sort, which streams through memory), and
// each group gets a small open-addressing table (at most half full) that
// stays in cache: equal rows have equal hashes, so they meet in one group,
// in row order, as they would in one table over all the rows.
#include "shared/node_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavik::shared {

namespace {

// Rows per group of the tables, about.
constexpr Index kGroupRows = 16384;

// A row and the hash of its values.
struct Hashed {
  std::uint64_t hash;
  std::int64_t row;
};

// Calls pair(earlier, r) for every row r whose values equal those of an
// earlier row, `earlier` being the first such row; stops when pair returns
// true. Rows are read through value(row, j).
template <class Value, class Pair>
void equal_rows(Index n, Index d, Value value, Pair pair) {
  if (n < 2) return;
  auto hash_of = [&](Index r) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (Index j = 0; j < d; ++j) {
      Real v = value(r, j);
      if (v == 0.0) v = 0.0;  // -0 hashes as 0
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      h *= 0xff51afd7ed558ccdULL;
      h ^= h >> 33;
    }
    return h;
  };
  int group_bits = 0;
  while (group_bits < 16 && (Index{1} << group_bits) * kGroupRows < n) ++group_bits;
  const Index groups = Index{1} << group_bits;
  auto group_of = [&](std::uint64_t h) {
    return group_bits == 0 ? Index{0} : static_cast<Index>(h >> (64 - group_bits));
  };
  // Two passes over the rows, hashing each twice: cheaper than reading
  // back a stored hash per row.
  std::vector<Index> start(static_cast<std::size_t>(groups + 1), 0);
  for (Index r = 0; r < n; ++r) ++start[static_cast<std::size_t>(group_of(hash_of(r)) + 1)];
  for (Index g = 0; g < groups; ++g) start[g + 1] += start[g];
  std::vector<Hashed> grouped(static_cast<std::size_t>(n));
  {
    std::vector<Index> fill(start.begin(), start.end() - 1);
    for (Index r = 0; r < n; ++r) {
      const std::uint64_t h = hash_of(r);
      grouped[static_cast<std::size_t>(fill[group_of(h)]++)] = Hashed{h, r};
    }
  }
  auto same = [&](Index a, Index b) {
    for (Index j = 0; j < d; ++j) {
      if (!(value(a, j) == value(b, j))) return false;
    }
    return true;
  };
  std::vector<std::int32_t> slots;  // positions in the group, -1 free
  for (Index g = 0; g < groups; ++g) {
    const Hashed* members = grouped.data() + start[g];
    const Index count = start[g + 1] - start[g];
    if (count < 2) continue;
    Index size = 16;
    while (size < 2 * count) size *= 2;
    const std::uint64_t mask = static_cast<std::uint64_t>(size - 1);
    slots.assign(static_cast<std::size_t>(size), -1);
    for (Index c = 0; c < count; ++c) {
      const std::uint64_t h = members[c].hash;
      for (std::uint64_t at = h & mask;; at = (at + 1) & mask) {
        const std::int32_t s = slots[at];
        if (s < 0) {
          slots[at] = static_cast<std::int32_t>(c);
          break;
        }
        if (members[s].hash == h && same(members[s].row, members[c].row)) {
          if (pair(members[s].row, members[c].row)) return;
          break;
        }
      }
    }
  }
}

}  // namespace

bool has_equal_rows(Index n, Index d, const Real* x) {
  auto value = [x, n](Index r, Index j) { return x[r + j * n]; };
  bool found = false;
  equal_rows(n, d, value, [&](Index, Index) { return found = true; });
  return found;
}

void mark_rows_sharing_cells(Index n, Index d, const Real* x, const Real* lo, const Real* step,
                             Real shift, int* shared) {
  // The cells once: the tables read each row's values more than once.
  std::vector<Real> cells(static_cast<std::size_t>(n * d));
  for (Index j = 0; j < d; ++j) {
    for (Index r = 0; r < n; ++r) {
      cells[r + j * n] = std::floor((x[r + j * n] - lo[j]) / step[j] + shift);
    }
  }
  const Real* cell = cells.data();
  auto value = [cell, n](Index r, Index j) { return cell[r + j * n]; };
  for (Index r = 0; r < n; ++r) shared[r] = 0;
  equal_rows(n, d, value, [&](Index earlier, Index r) {
    shared[earlier] = shared[r] = 1;
    return false;
  });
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
