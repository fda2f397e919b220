// Ordering of gathered neighbour candidates, shared by the gathered
// searches of the three scattered-data families.
//
// Candidates are entries e of a gathering array, with squared distance
// dist_sq[e]; the entry number is the visiting order of the cell-by-cell
// search. order[0..size) lists the entries; order[0..sorted) is the prefix
// already sorted by (distance, entry), which is the order in which repeated
// nearest-node searches return them.
#ifndef TAVIK_PLANAR_CANDIDATE_ORDER_H
#define TAVIK_PLANAR_CANDIDATE_ORDER_H

#include <algorithm>

#include "boundary/conventions.h"

namespace tavik::planar {

// After entries old_size..size were gathered, the sorted prefix stays valid
// up to the nearest of the new entries (a new entry at the same distance
// comes after the old ones in visiting order): returns the new length of
// the prefix.
inline Index still_sorted(const Real* dist_sq, const Int* order, Index sorted, Index old_size,
                          Index size) {
  if (size == old_size) return sorted;
  Real nearest_new = dist_sq[old_size];
  for (Index e = old_size + 1; e < size; ++e) {
    if (dist_sq[e] < nearest_new) nearest_new = dist_sq[e];
  }
  const Int* keep_end = std::partition_point(
      order, order + sorted, [dist_sq, nearest_new](Int e) { return dist_sq[e] <= nearest_new; });
  return keep_end - order;
}

// Extends the sorted prefix by up to `chunk` entries (all remaining ones
// when fewer are left); returns its new length.
inline Index sort_next(const Real* dist_sq, Int* order, Index sorted, Index size, Index chunk) {
  auto before = [dist_sq](Int a, Int b) {
    return dist_sq[a] < dist_sq[b] || (dist_sq[a] == dist_sq[b] && a < b);
  };
  Int* first = order + sorted;
  Int* last = order + size;
  Int* end = (size - sorted > chunk) ? first + chunk : last;
  if (end != last) std::nth_element(first, end - 1, last, before);
  std::sort(first, end, before);
  return end - order;
}

}  // namespace tavik::planar

#endif  // TAVIK_PLANAR_CANDIDATE_ORDER_H
