// The checks of the private entry points on what they walk: cell lists
// that hold every node once (a cycle, a list leaving the nodes, a repeated
// or a missing node is refused within n steps), and permutations.
#include <gtest/gtest.h>

#include <vector>

#include "shared/prepared.h"

namespace {

using tavik::Index;
using tavik::Int;
namespace shared = tavik::shared;

// One grid of linked cell lists and the verdict expected for it; head has one entry per cell and
// next one per node, so their sizes give the cell and node counts passed to the check.
struct ListCase {
  const char* name;
  std::vector<Int> head;
  std::vector<Int> next;
  bool valid;
};

TEST(ListChecks, CellListsHoldEveryNodeOnce) {
  // Five nodes in three cells: {1, 3}, {}, {2, 4, 5}.
  const std::vector<Int> head{1, 0, 2};
  // Links are 1-based and a node linking to itself ends its list: cell 1 runs 1, 3, 3 and cell 3
  // runs 2, 4, 5, 5, while head 0 marks an empty cell.
  const std::vector<Int> next{3, 4, 3, 5, 5};
  const std::vector<ListCase> cases = {
      {"valid", head, next, true},
      {"cycle of all", head, {2, 3, 4, 5, 1}, false},
      {"two-cycle", head, {3, 4, 1, 5, 5}, false},
      {"link past the nodes", head, {3, 4, 3, 6, 5}, false},
      {"link to no node", head, {3, 4, 3, 0, 5}, false},
      {"negative (marked) link", head, {3, -4, 3, 5, 5}, false},
      {"head past the nodes", {1, 0, 6}, next, false},
      {"negative head", {1, -1, 2}, next, false},
      {"node in no list", {1, 0, 4}, next, false},
      {"two cells share a list", {1, 2, 2}, next, false},
      {"lists join", head, {3, 4, 4, 5, 5}, false},
  };
  for (const ListCase& c : cases) {
    // Filled with 7 so that the valid case also shows the result does not depend on what the
    // scratch array held before.
    std::vector<unsigned char> seen(c.next.size(), 7);
    EXPECT_EQ(shared::lists_hold_each_node_once(static_cast<Index>(c.next.size()),
                                                static_cast<Index>(c.head.size()), c.head.data(),
                                                c.next.data(), seen.data()),
              c.valid)
        << c.name;
  }
}

TEST(ListChecks, LongCycleEndsWithinTheNodeCount) {
  const Index n = 100000;
  std::vector<Int> next(n);
  // Node m + 1 links to m + 2 and the last, 100000, back to 1, so no self-link ever ends the walk.
  for (Index m = 0; m < n; ++m) next[m] = static_cast<Int>((m + 1) % n + 1);
  const std::vector<Int> head{1};
  std::vector<unsigned char> seen(n);
  EXPECT_FALSE(shared::lists_hold_each_node_once(n, 1, head.data(), next.data(), seen.data()));
}

TEST(ListChecks, Permutations) {
  struct PermCase {
    std::vector<Int> values;
    // Smallest value allowed: n values must be base to base + n - 1, each once.
    Int base;
    bool valid;
  };
  // The extreme values probe the range test: subtracting base 1 from the smallest 32-bit integer
  // would overflow.
  const std::vector<PermCase> cases = {
      {{3, 1, 2}, 1, true},     {{2, 0, 1}, 0, true},  {{1, 1, 2}, 1, false},
      {{0, 1, 2}, 1, false},    {{1, 2, 4}, 1, false}, {{-2147483647 - 1, 1, 2}, 1, false},
      {{2147483647, 1, 2}, 1, false},
  };
  for (const PermCase& c : cases) {
    std::vector<unsigned char> seen(c.values.size());
    EXPECT_EQ(shared::is_permutation(static_cast<Index>(c.values.size()), c.values.data(), c.base,
                                     seen.data()),
              c.valid);
  }
}

}  // namespace
