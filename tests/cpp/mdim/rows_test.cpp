// Rotations and least-squares rows of the m-dimensional family: the worked
// rotation cases, the either-or skip rule of the rotation, and the order
// and weights of one equation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mdim/registration.h"

namespace {

// The four columns after a and b follow the BLAS rotation convention. When |a| > |b| the second
// entry becomes the sine and the radius takes the sign of a, so (-4, 3) gives -5 and -0.6.
// Otherwise it becomes 1/cos, as 1/0.6 for (3, 4), or 1 when the cosine is 0. The tie (3, -3) goes
// the second way, with the sign of b.
TEST(MdimGivens, WorkedCases) {
  struct Case {
    double a, b;
    double r, c, s, z;  // first_entry, cos, sin, second_entry after the call
  };
  const Case cases[] = {
      {4, 3, 5, 0.8, 0.6, 0.6},
      {3, 4, 5, 0.6, 0.8, 1 / 0.6},
      {-4, 3, -5, 0.8, -0.6, -0.6},
      {0, 2, 2, 0, 1, 1},
      {3, -3, -3 * std::sqrt(2.0), -1 / std::sqrt(2.0), 1 / std::sqrt(2.0), -std::sqrt(2.0)},
  };
  for (const Case& k : cases) {
    // The call overwrites both entries, so it works on copies and the inputs in k stay available
    // for the check on c and s below.
    double a = k.a, b = k.b, c = -9, s = -9;
    givensm_(&a, &b, &c, &s);
    EXPECT_NEAR(a, k.r, 4e-15 * std::fabs(k.r)) << k.a << "," << k.b;
    EXPECT_NEAR(c, k.c, 4e-16) << k.a << "," << k.b;
    EXPECT_NEAR(s, k.s, 4e-16) << k.a << "," << k.b;
    EXPECT_NEAR(b, k.z, 4e-15 * std::fabs(k.z)) << k.a << "," << k.b;
    // The rotation must turn the second input into zero: for (3, 4) this is 0.6 * 4 - 0.8 * 3 = 0.
    EXPECT_NEAR(c * k.b - s * k.a, 0.0, 1e-15);
  }
}

TEST(MdimGivens, ZeroPairIsIdentityAndLeavesEntries) {
  double a = 0, b = -0.0, c = 7, s = 7;
  givensm_(&a, &b, &c, &s);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(a, 0.0);
  EXPECT_TRUE(std::signbit(b));
}

// Calls rotatem_ with the unread block members as null pointers.
void rotate(int n_elem, double c, double s, int first_pos, int second_pos, double* work) {
  const int unused = -1;
  rotatem_(&n_elem, &c, &s, &first_pos, &second_pos, &unused, &unused, &unused, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, work, nullptr);
}

TEST(MdimRotate, SkipRuleIsEitherOr) {
  struct Case {
    int n_elem;
    double c, s;
  };
  // A cosine of 1 skips the work even beside a nonzero sine, and a zero sine skips it even where
  // the cosine would scale or negate the entries. Counts of zero or less also do nothing.
  const Case skipped[] = {{3, 1.0, 0.5}, {3, 0.6, 0.0}, {3, -1.0, 0.0}, {0, 0.6, 0.8},
                          {-2, 0.6, 0.8}};
  for (const Case& k : skipped) {
    // The negative zero, compared by bytes, would expose a rotation that was applied but left
    // numerically equal values.
    double w[6] = {1.5, -0.0, 3.25, 2.5, 4.0, -1.0};
    double before[6];
    std::memcpy(before, w, sizeof w);
    rotate(k.n_elem, k.c, k.s, 1, 4, w);
    EXPECT_EQ(std::memcmp(w, before, sizeof w), 0) << k.n_elem << " " << k.c << " " << k.s;
  }
}

TEST(MdimRotate, RotatesStretchesAtTheirPositions) {
  // Positions are 1-based, so the stretches are w[1..2] and w[4..5] and each 9 is a guard. The
  // second pair (2, 5) becomes 0.6 * 2 + 0.8 * 5 = 5.2 and 0.6 * 5 - 0.8 * 2 = 1.4.
  std::vector<double> w = {9, 1, 2, 9, 0, 5, 9};
  rotate(2, 0.6, 0.8, 2, 5, w.data());
  EXPECT_DOUBLE_EQ(w[1], 0.6);   // X = 1, Y = 0
  EXPECT_DOUBLE_EQ(w[4], -0.8);
  EXPECT_DOUBLE_EQ(w[2], 0.6 * 2 + 0.8 * 5);
  EXPECT_DOUBLE_EQ(w[5], 0.6 * 5 - 0.8 * 2);
  EXPECT_EQ(w[0], 9);
  EXPECT_EQ(w[3], 9);
  EXPECT_EQ(w[6], 9);
}

void setup(int m, const double* x, const double* f, int center, int other, double lin,
           double quad, double radius, int row_pos, double* work) {
  const int unused = -1;
  setupm_(&m, &unused, x, f, &center, &other, &lin, &quad, &radius, &row_pos, &unused,
          &unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, work, nullptr);
}

TEST(MdimSetup, TwoDimensionalRowOrderAndWeights) {
  const double x[] = {1.0, 2.0, 1.5, 1.25};  // centre (1, 2), neighbour (1.5, 1.25)
  const double f[] = {3.0, 4.5};
  const double lin = 0.8, quad = 0.64, radius = 2.0;
  std::vector<double> w(9, -9.0);
  setup(2, x, f, 1, 2, lin, quad, radius, 3, w.data());
  const double d1 = 0.5, d2 = -0.75;
  const double d = std::sqrt(d1 * d1 + d2 * d2);
  const double wt = ((radius - d) / radius) / d;
  // The comparison below is exact, so the grouping matters: wt is divided by the scale first and
  // then multiplied by the term. Here d is about 0.901 and wt about 0.609.
  const double expected[] = {(d1 * d1) * (wt / quad), (d1 * d2) * (wt / quad),
                             (d2 * d2) * (wt / quad), d1 * (wt / lin),
                             d2 * (wt / lin),         wt * (4.5 - 3.0)};
  EXPECT_EQ(w[0], -9.0);
  EXPECT_EQ(w[1], -9.0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w[2 + i], expected[i]) << i;
  EXPECT_EQ(w[8], -9.0);
}

TEST(MdimSetup, ThreeDimensionalQuadraticTermOrder) {
  const double x[] = {0, 0, 0, 2, 3, 5};
  const double f[] = {0, 1};
  std::vector<double> w(10, -9.0);
  // radius huge, scales 1: entries are the terms times (1/d - 1/R), nearly 1/d
  setup(3, x, f, 1, 2, 1.0, 1.0, 1e300, 1, w.data());
  const double d = std::sqrt(38.0);
  // (1e300 - d) / 1e300 rounds to 1, so each entry is its plain term times 1/d.
  const double wt = ((1e300 - d) / 1e300) / d;
  const double terms[] = {4, 6, 9, 10, 15, 25, 2, 3, 5, 1};  // (1,1),(1,2),(2,2),(1,3),...
  for (int i = 0; i < 10; ++i) EXPECT_EQ(w[i], terms[i] * wt) << i;
}

TEST(MdimSetup, NoWeightGivesZeroRow) {
  const double x[] = {0, 0, 3, 4};  // distance 5
  const double f[] = {0, 1};
  // At radius 4 the formula would give the negative weight (4 - 5) / 4 / 5 = -0.05; the row must
  // be zero instead.
  const double radii[] = {5.0, 4.0};  // on and beyond the radius
  for (double radius : radii) {
    std::vector<double> w(8, -9.0);
    setup(2, x, f, 1, 2, 1.0, 1.0, radius, 2, w.data());
    EXPECT_EQ(w[0], -9.0);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(w[i], 0.0) << i;
    EXPECT_EQ(w[7], -9.0);
  }
  std::vector<double> w(8, -9.0);
  // Centre and neighbour are the same node here, and the weight formula would divide by a zero
  // distance.
  setup(2, x, f, 2, 2, 1.0, 1.0, 10.0, 1, w.data());  // distance 0
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w[i], 0.0) << i;
  // No dimension: the row is its right-hand side alone, set to 0; a
  // negative dimension has no row and writes nothing.
  std::vector<double> only_rhs(8, -9.0);
  setup(0, x, f, 1, 2, 1.0, 1.0, 10.0, 2, only_rhs.data());
  EXPECT_EQ(only_rhs[1], 0.0);
  // Restoring the one written entry lets the whole vector be compared, which shows that nothing
  // else changed.
  only_rhs[1] = -9.0;
  EXPECT_EQ(only_rhs, std::vector<double>(8, -9.0));
  std::vector<double> untouched(8, -9.0);
  setup(-3, x, f, 1, 2, 1.0, 1.0, 10.0, 1, untouched.data());
  EXPECT_EQ(untouched, std::vector<double>(8, -9.0));
}

}  // namespace
