// The lists on which the tests compare a blend of many nodes at once with
// the node-by-node blend: every length up to 13 (whole groups of four and
// the tails), each without an exact hit and with one at every position.
#pragma once

#include <random>
#include <vector>

namespace tavik_test {

// Calls check(positions, hit) for random positions among n nodes; hit is the
// index in positions of the node to put at the point, or -1.
template <class Check>
void for_each_blend_list(int n, Check&& check) {
  std::mt19937 gen(9);
  for (int len = 0; len <= 13; ++len) {
    for (int hit = -1; hit < len; ++hit) {
      std::vector<int> positions(len);
      for (auto& e : positions) e = static_cast<int>(gen() % n);
      check(positions, hit);
    }
  }
}

}  // namespace tavik_test
