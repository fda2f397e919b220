// Natural-spline weights: size and interval cases, derivative codes, the
// n = 3 system, reproduction of linear data, the scratch size in 64 bits,
// and what happens when the heap cannot supply the scratch.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "grid/registration.h"
#include "grid/spline_weights.h"

namespace {

using Vec = std::vector<double>;
using tavik::grid::ScratchHeap;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Vec splinterp(int method, const Vec& lev, double x, int deriv) {
  const int n = static_cast<int>(lev.size());
  Vec w(lev.size(), -7.0);
  splinterp_(&method, &n, lev.data(), &x, &deriv, w.data());
  return w;
}

TEST(SplineWeights, SizeAndIntervalCases) {
  struct Case {
    int method;
    Vec lev;
    double x;
    int deriv;
    Vec expected;
  };
  const Case cases[] = {
      {1, {0.0, 2.0}, 1.0, 0, {-7.0, -7.0}},  // spline needs 3 levels: untouched
      {0, {5.0}, 5.0, 0, {-7.0}},             // linear needs 2
      {0, {0.0, 2.0}, 0.5, 0, {0.75, 0.25}},
      {0, {0.0, 2.0}, 2.5, 0, {0.0, 0.0}},  // no extrapolation
      {0, {0.0, 2.0}, kNaN, 1, {0.0, 0.0}},
      {1, {0.0, 1.0, 3.0}, -1.0, 0, {0.0, 0.0, 0.0}},
      {1, {0.0, 1.0, 3.0}, kNaN, 2, {0.0, 0.0, 0.0}},
      {0, {0.0, 2.0}, 0.5, 2, {-0.5, 0.5}},   // any positive code: first derivative
      {0, {0.0, 2.0}, 0.5, -1, {0.75, 0.25}},  // negative code: value
      {1, {0.0, 1.0, 3.0}, 0.5, 3, {0.0, 0.0, 0.0}},
      {1, {0.0, 1.0, 3.0}, 0.5, -1, {0.0, 0.0, 0.0}},
      // interior level: the interval on the left
      {0, {0.0, 1.0, 3.0}, 1.0, 1, {-1.0, 1.0, 0.0}},
      {0, {0.0, 1.0, 3.0}, 1.0, 0, {0.0, 1.0, 0.0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splinterp(c.method, c.lev, c.x, c.deriv), c.expected)
        << "method " << c.method << " n " << c.lev.size() << " x " << c.x << " deriv " << c.deriv;
  }
}

TEST(SplineWeights, ThreeLevelsSecondDerivative) {
  const double h1 = 0.4, h2 = 1.1;
  const Vec lev{0.0, h1, h1 + h2};
  // At lev(2) the second derivative is M(2) = S(2, .), the interval [lev(1), lev(2)]
  // being used with a = 0, c = 1.
  const double u = (h1 + (lev[2] - lev[1])) / 3.0;
  const Vec w = splinterp(1, lev, lev[1], 2);
  EXPECT_EQ(w[0], (1.0 / h1) / u);
  EXPECT_EQ(w[1], (-1.0 / (lev[2] - lev[1]) - 1.0 / h1) / u);
  EXPECT_EQ(w[2], (1.0 / (lev[2] - lev[1])) / u);
  // Natural end conditions: no curvature at the ends.
  EXPECT_EQ(splinterp(1, lev, lev[0], 2), Vec(3, 0.0));
  EXPECT_EQ(splinterp(1, lev, lev[2], 2), Vec(3, 0.0));
}

TEST(SplineWeights, ReproduceLinearData) {
  std::mt19937 gen(99);
  std::uniform_real_distribution<double> gap(0.1, 3.0);
  for (int n : {3, 4, 9, 25}) {
    Vec lev(n);
    lev[0] = 2.0;
    for (int k = 1; k < n; ++k) lev[k] = lev[k - 1] + gap(gen);
    std::uniform_real_distribution<double> pick(lev.front(), lev.back());
    for (int p = 0; p < 6; ++p) {
      const double x = p == 0 ? lev.back() : pick(gen);
      for (int deriv : {0, 1, 2}) {
        const Vec w = splinterp(1, lev, x, deriv);
        double sum = 0, moment = 0;
        for (int i = 0; i < n; ++i) {
          sum += w[i];
          moment += w[i] * lev[i];
        }
        const double want_sum = deriv == 0 ? 1.0 : 0.0;
        const double want_moment = deriv == 0 ? x : (deriv == 1 ? 1.0 : 0.0);
        const double scale = 1e-12 * (1 + lev.back());
        EXPECT_NEAR(sum, want_sum, 1e-12 * n) << n << " " << x << " " << deriv;
        EXPECT_NEAR(moment, want_moment, scale * n) << n << " " << x << " " << deriv;
      }
    }
  }
}

TEST(SplineScratch, SizeIsFormedIn64Bits) {
  EXPECT_EQ(tavik::grid::spline_scratch_bytes(2), 0u);
  EXPECT_EQ(tavik::grid::spline_scratch_bytes(3), (9u + 2u) * sizeof(double));
  // 46341^2 no longer fits in 32 bits.
  EXPECT_EQ(tavik::grid::spline_scratch_bytes(46341),
            (46341ull * 46341ull + 2ull * 46339ull) * sizeof(double));
  EXPECT_EQ(tavik::grid::spline_scratch_bytes(INT_MAX), 0u);  // not addressable
}

// A heap that counts its blocks and can be told to refuse.
struct CountingHeap {
  static int acquired, released;
  static std::size_t last_bytes;
  static bool refuse;
  static void* acquire(std::size_t bytes) {
    last_bytes = bytes;
    if (refuse) return nullptr;
    ++acquired;
    return std::malloc(bytes);
  }
  static void release(void* block) {
    ++released;
    std::free(block);
  }
  static ScratchHeap heap() { return ScratchHeap{&acquire, &release}; }
  static void reset(bool refusing) {
    acquired = released = 0;
    last_bytes = 0;
    refuse = refusing;
  }
};
int CountingHeap::acquired = 0;
int CountingHeap::released = 0;
std::size_t CountingHeap::last_bytes = 0;
bool CountingHeap::refuse = false;

TEST(SplineScratch, TakenOnlyForTheSplineAndAlwaysReleased) {
  const Vec lev{0.0, 1.0, 2.5, 4.0, 4.5};
  struct Case {
    int method;
    double x;
    int deriv;
    int blocks;
  };
  const Case cases[] = {{1, 1.2, 0, 1}, {1, 1.2, 1, 1}, {1, 4.5, 2, 1}, {1, 9.0, 0, 0},
                        {1, 1.2, 5, 0}, {0, 1.2, 0, 0}, {0, 9.0, 1, 0}};
  for (const Case& c : cases) {
    CountingHeap::reset(false);
    Vec w(5, -7.0);
    tavik::grid::spline_weights(c.method, 5, lev.data(), c.x, c.deriv, w.data(),
                                CountingHeap::heap());
    EXPECT_EQ(CountingHeap::acquired, c.blocks) << c.method << " " << c.x << " " << c.deriv;
    EXPECT_EQ(CountingHeap::released, c.blocks);
    if (c.blocks) {
      EXPECT_EQ(CountingHeap::last_bytes, (25u + 6u) * sizeof(double));
    }
    const Vec direct = splinterp(c.method, lev, c.x, c.deriv);
    EXPECT_EQ(w, direct);
  }
}

TEST(SplineScratch, RefusedHeapLeavesWeightsUntouched) {
  const Vec lev{0.0, 1.0, 2.5, 4.0};
  CountingHeap::reset(true);
  Vec w(4, -7.0);
  tavik::grid::spline_weights(1, 4, lev.data(), 1.7, 0, w.data(), CountingHeap::heap());
  EXPECT_EQ(w, Vec(4, -7.0));
  EXPECT_EQ(CountingHeap::released, 0);
  // The linear method needs no scratch and still works.
  tavik::grid::spline_weights(0, 4, lev.data(), 1.5, 0, w.data(), CountingHeap::heap());
  const double w2 = (2.5 - 1.5) / 1.5;
  EXPECT_EQ(w, (Vec{0.0, w2, 1.0 - w2, 0.0}));
  CountingHeap::reset(false);
}

TEST(SplineScratch, UnaddressableSizeLeavesWeightsUntouched) {
  // Only lev(1) and lev(2) are read before the size is found unaddressable.
  const double lev[2] = {0.0, 1.0};
  const int method = 1, n = INT_MAX, deriv = 0;
  const double x = 0.5;
  double w[3] = {-7.0, -7.0, -7.0};
  splinterp_(&method, &n, lev, &x, &deriv, w);
  EXPECT_EQ(w[0], -7.0);
  EXPECT_EQ(w[1], -7.0);
  EXPECT_EQ(w[2], -7.0);
}

}  // namespace
