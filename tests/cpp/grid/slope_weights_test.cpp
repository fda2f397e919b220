// Slope-form weights: the cases that leave weights alone or give zeros, the
// linear weights with their single-precision width, the cubic weights
// against a dense double-precision solve of the same spline, the zero
// cut-off, and the n = 3 slope system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "grid/registration.h"
#include "grid/slope_weights.h"

namespace {

using Vec = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double sgl(double v) { return static_cast<double>(static_cast<float>(v)); }

Vec alterp(int method, const Vec& lev, double x, int deriv, Vec* work_out = nullptr) {
  const int n = static_cast<int>(lev.size());
  Vec w(lev.size(), -7.0), work(3 * lev.size(), -7.0);
  alterp_(&method, &n, lev.data(), &x, &deriv, w.data(), work.data());
  if (work_out) *work_out = work;
  return w;
}

// Weights of the same spline (slopes from the end conditions
// m(1) + m(2) = 2 (y(2) - y(1)) / h(1), the mirror at the other end, and
// continuity of y'' inside), computed in double precision by solving the
// dense slope system for each unit data vector and evaluating the Hermite
// cubic.
Vec reference_cubic(const Vec& lev, double x, bool derivative) {
  const size_t n = lev.size();
  size_t j = 0;
  while (!(lev[j] <= x && x <= lev[j + 1])) ++j;
  Vec w(n);
  for (size_t i = 0; i < n; ++i) {
    Vec y(n, 0.0);
    y[i] = 1.0;
    std::vector<Vec> a(n, Vec(n + 1, 0.0));
    auto h = [&](size_t k) { return lev[k + 1] - lev[k]; };
    a[0][0] = a[0][1] = 1.0;
    a[0][n] = 2 * (y[1] - y[0]) / h(0);
    a[n - 1][n - 2] = a[n - 1][n - 1] = 1.0;
    a[n - 1][n] = 2 * (y[n - 1] - y[n - 2]) / h(n - 2);
    for (size_t k = 1; k + 1 < n; ++k) {
      const double rl = 1 / h(k - 1), rr = 1 / h(k);
      a[k][k - 1] = rl;
      a[k][k] = 2 * (rl + rr);
      a[k][k + 1] = rr;
      a[k][n] = 3 * (rl * rl * (y[k] - y[k - 1]) + rr * rr * (y[k + 1] - y[k]));
    }
    for (size_t c = 0; c < n; ++c) {  // Gauss-Jordan with partial pivoting
      size_t p = c;
      for (size_t r = c + 1; r < n; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
      std::swap(a[c], a[p]);
      for (size_t r = 0; r < n; ++r) {
        if (r == c) continue;
        const double f = a[r][c] / a[c][c];
        for (size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
      }
    }
    const double hj = h(j), s = (x - lev[j]) / hj, d = 1 - s;
    const double m0 = a[j][n] / a[j][j], m1 = a[j + 1][n] / a[j + 1][j + 1];
    if (derivative) {
      w[i] = (6 * s - 6 * s * s) / hj * (y[j + 1] - y[j]) + m0 * (3 * d * d - 2 * d) +
             m1 * (3 * s * s - 2 * s);
    } else {
      w[i] = y[j] * (3 * d * d - 2 * d * d * d) + y[j + 1] * (3 * s * s - 2 * s * s * s) +
             hj * (m0 * (d * d - d * d * d) + m1 * (s * s * s - s * s));
    }
  }
  return w;
}

Vec random_levels(std::mt19937& gen, int n) {
  std::uniform_real_distribution<double> gap(0.2, 2.0);
  Vec lev(n);
  lev[0] = -1.3;
  for (int k = 1; k < n; ++k) lev[k] = lev[k - 1] + gap(gen);
  return lev;
}

TEST(SlopeWeights, FewLevelsAndNoIntervalCases) {
  // n = 1 writes nothing at all.
  EXPECT_EQ(alterp(1, {2.0}, 2.0, 0), Vec{-7.0});
  // n >= 3 and no interval: zeros for both methods and both derivative codes.
  const Vec lev{0.0, 1.0, 3.0, 4.0};
  for (double x : {-0.5, 4.5, kNaN}) {
    for (int method : {0, 1}) {
      for (int deriv : {0, 1}) {
        EXPECT_EQ(alterp(method, lev, x, deriv), Vec(4, 0.0)) << x << " " << method << deriv;
      }
    }
  }
}

TEST(SlopeWeights, TwoLevelsAreLinearEverywhere) {
  struct Case {
    double x;
    int deriv;
    Vec expected;
  };
  const Vec lev{1.0, 1.5};
  const Case cases[] = {
      {1.2, 0, {(1.5 - 1.2) / 0.5, 1 - (1.5 - 1.2) / 0.5}},
      {2.5, 0, {-2.0, 3.0}},  // beyond lev(2): extrapolation
      {-4.0, 0, {11.0, -10.0}},
      {2.5, 1, {-2.0, 2.0}},  // derivative independent of x
      {kNaN, 1, {-2.0, 2.0}},
  };
  for (const Case& c : cases) {
    for (int method : {0, 3}) {
      Vec work;
      EXPECT_EQ(alterp(method, lev, c.x, c.deriv, &work), c.expected) << c.x << " " << method;
      EXPECT_EQ(work, Vec(6, -7.0));  // work untouched for n = 2
    }
  }
  EXPECT_GT(alterp(0, lev, 2.5, 0)[1], 1.0);
}

TEST(SlopeWeights, LinearUsesSinglePrecisionWidthAndLeftInterval) {
  const Vec lev{0.0, 0.1, 0.3, 0.7};
  const double h1 = 0.1 - 0.0;
  ASSERT_NE(sgl(h1), h1);
  Vec w = alterp(0, lev, 0.0, 0);
  EXPECT_EQ(w[0], h1 / sgl(h1));
  EXPECT_NE(w[0], 1.0);
  EXPECT_EQ(w[1], 1.0 - h1 / sgl(h1));
  for (int k = 1; k < 4; ++k) {  // interior levels and lev(n): exactly 0 and 1
    w = alterp(0, lev, lev[k], 0);
    Vec expected(4, 0.0);
    expected[k] = 1.0;
    EXPECT_EQ(w, expected) << k;
    w = alterp(0, lev, lev[k], 1);
    const double width = sgl(lev[k] - lev[k - 1]);
    expected.assign(4, 0.0);
    expected[k - 1] = -1.0 / width;
    expected[k] = 1.0 / width;
    EXPECT_EQ(w, expected) << k;
  }
}

TEST(SlopeWeights, CubicMatchesDoublePrecisionSpline) {
  std::mt19937 gen(20261221);
  for (int n : {3, 4, 7, 12}) {
    const Vec lev = random_levels(gen, n);
    std::uniform_real_distribution<double> pick(lev.front(), lev.back());
    Vec points{lev.front(), lev.back(), lev[1]};
    for (int p = 0; p < 5; ++p) points.push_back(pick(gen));
    for (double x : points) {
      for (int deriv : {0, 1}) {
        const Vec w = alterp(1, lev, x, deriv);
        const Vec ref = reference_cubic(lev, x, deriv > 0);
        double sum = 0, moment = 0;
        for (int i = 0; i < n; ++i) {
          EXPECT_NEAR(w[i], ref[i], 2e-6) << "n=" << n << " x=" << x << " i=" << i;
          sum += w[i];
          moment += w[i] * lev[i];
        }
        EXPECT_NEAR(sum, deriv > 0 ? 0.0 : 1.0, 1e-6) << n << " " << x;
        EXPECT_NEAR(moment, deriv > 0 ? 1.0 : x, 1e-6 * (1 + std::fabs(lev.back()))) << n << " " << x;
      }
    }
  }
}

TEST(SlopeWeights, CutOffZeroesOnlyTinyWeights) {
  Vec lev(40);
  for (int k = 0; k < 40; ++k) lev[k] = 0.5 * k;
  for (double x : {0.3, 9.8, 19.1}) {
    for (int deriv : {0, 1}) {
      const Vec w = alterp(1, lev, x, deriv);
      const Vec ref = reference_cubic(lev, x, deriv > 0);
      int zeros = 0, small_kept = 0;
      for (int i = 0; i < 40; ++i) {
        if (w[i] == 0.0) {
          ++zeros;
          EXPECT_LT(std::fabs(ref[i]), 1.05e-7) << x << " " << i;
        } else {
          EXPECT_GT(std::fabs(w[i]), tavik::grid::slope_weight_cutoff);
          if (std::fabs(w[i]) < 1e-6) ++small_kept;
        }
        if (std::fabs(ref[i]) > 1.2e-7) {
          EXPECT_NE(w[i], 0.0) << x << " " << i;
        }
      }
      EXPECT_GT(zeros, 10) << x;
      EXPECT_GE(small_kept, 1) << x;  // weights just above the cut-off survive
    }
  }
}

TEST(SlopeWeights, ThreeLevelSlopeSystem) {
  const Vec lev{0.0, 0.3, 1.0};
  const double r1 = sgl(1 / 0.3), r2 = sgl(1 / 0.7);
  const double x = 0.2;
  Vec work;
  const Vec w = alterp(1, lev, x, 0, &work);
  // Row 2 of work ends as the multipliers of the elimination of
  // T = [r1 r1 0; r1 2(r1+r2) r2; 0 r2 r2], with work(2,3) = r(2) unread.
  EXPECT_EQ(work[1], r1 / sgl(r1));
  EXPECT_EQ(work[4], r2 / sgl(2 * (r1 + r2) - (r1 / sgl(r1)) * r1));
  EXPECT_EQ(work[7], r2);
  // Row 3 holds z with T z = c, c the Hermite slope coefficients on [0, 0.3].
  const double width = sgl(0.3), t = sgl((x - 0.15) / width), s = t + 0.5, d = 0.5 - t;
  const double c[3] = {width * (d * d - d * d * d), width * (s * s * s - s * s), 0.0};
  const double z[3] = {work[2], work[5], work[8]};
  const double tz[3] = {r1 * z[0] + r1 * z[1], r1 * z[0] + 2 * (r1 + r2) * z[1] + r2 * z[2],
                        r2 * z[1] + r2 * z[2]};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(tz[k], c[k], 1e-6) << k;
  const Vec ref = reference_cubic(lev, x, false);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], ref[i], 1e-6);
}

// The weights rebuilt from the solve that alterp_ leaves in work(3, .): the
// Hermite part, then each product b(k) z(k) added to the running weight in
// increasing k, then the cut-off. Summing the products first and adding the
// sum gives other bits in a few per cent of the cases at the interval's two
// levels; the test requires such cases to occur, so it tells the two apart.
TEST(SlopeWeights, ProductsAreAddedToTheRunningWeightInTurn) {
  std::mt19937 gen(14);
  int differ = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 3 + trial % 6;
    const Vec lev = random_levels(gen, n);
    const double x = std::uniform_real_distribution<double>(lev.front(), lev.back())(gen);
    const int deriv = trial % 2;
    Vec work;
    const Vec w = alterp(1, lev, x, deriv, &work);
    int j = 0;
    while (!(lev[j] <= x && x <= lev[j + 1])) ++j;
    const double width = sgl(lev[j + 1] - lev[j]);
    const double t = sgl((x - (lev[j] + lev[j + 1]) * 0.5) / width);
    const double s = t + 0.5, d = 0.5 - t;
    const double hermite[2] = {deriv ? (6.0 * (d * d) - 6.0 * d) / width : 3.0 * (d * d) - 2.0 * (d * d * d),
                               deriv ? (6.0 * s - 6.0 * (s * s)) / width : 3.0 * (s * s) - 2.0 * (s * s * s)};
    auto r = [&](int k) { return sgl(1.0 / (lev[k + 1] - lev[k])); };  // 0-based interval k
    for (int i = 0; i < n; ++i) {
      auto unit = [i](int k) { return k == i ? 1.0 : 0.0; };
      auto b = [&](int k) {
        if (k == 0) return 2.0 * (r(0) * r(0)) * (unit(1) - unit(0));
        if (k == n - 1) return 2.0 * (r(n - 2) * r(n - 2)) * (unit(n - 1) - unit(n - 2));
        return sgl(3.0 * ((r(k - 1) * r(k - 1)) * (unit(k) - unit(k - 1)) +
                          (r(k) * r(k)) * (unit(k + 1) - unit(k))));
      };
      const double start = i == j ? hermite[0] : (i == j + 1 ? hermite[1] : 0.0);
      double in_turn = start, summed = 0.0;
      for (int k = std::max(i - 2, 0); k <= std::min(i + 2, n - 1); ++k) {
        in_turn = in_turn + b(k) * work[3 * k + 2];
        summed += b(k) * work[3 * k + 2];
      }
      summed = start + summed;
      if (std::fabs(in_turn) <= tavik::grid::slope_weight_cutoff) in_turn = 0.0;
      if (std::fabs(summed) <= tavik::grid::slope_weight_cutoff) summed = 0.0;
      EXPECT_EQ(w[i], in_turn) << "trial " << trial << " i " << i;
      if (in_turn != summed) ++differ;
    }
  }
  EXPECT_GT(differ, 0);
}

TEST(SlopeWeights, RepeatedCallsAreBitIdentical) {
  std::mt19937 gen(7);
  const Vec lev = random_levels(gen, 9);
  const Vec first = alterp(1, lev, 2.0, 0);
  alterp(1, lev, 5.0, 1);
  const Vec second = alterp(1, lev, 2.0, 0);
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
}

}  // namespace
