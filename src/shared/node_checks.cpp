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

}  // namespace tavik::shared
