// Plane rotations: the worked cases, checked within a few ulps, and the
// identity rotation leaving vectors untouched bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "planar/registration.h"

namespace {

// Checks givens_ against a table of worked pairs and rotate_ on short vectors. givens_ overwrites
// its inputs, a with r and b with z, so each test passes copies or locals and compares them
// afterwards.
struct GivensCase {
  double a, b;
  double r, c, s, z;  // expected first_entry, cos, sin, second_entry
};

TEST(Givens, WorkedCases) {
  const double root2 = std::sqrt(2.0);
  // z is s when |a| > |b|, otherwise 1 / c, or 1 when c is 0: (4, 3) gives 0.6, (3, 4) gives 1 /
  // 0.6.
  const GivensCase cases[] = {
      {4, 3, 5, 0.8, 0.6, 0.6},
      {3, 4, 5, 0.6, 0.8, 1 / 0.6},
      {-4, 3, -5, 0.8, -0.6, -0.6},
      {0, 2, 2, 0, 1, 1},
      {3, 3, 3 * root2, 1 / root2, 1 / root2, root2},
  };
  for (const GivensCase& k : cases) {
    double a = k.a, b = k.b, c = -9, s = -9;
    givens_(&a, &b, &c, &s);
    EXPECT_NEAR(a, k.r, 4e-15 * std::fabs(k.r)) << k.a << "," << k.b;
    EXPECT_NEAR(c, k.c, 4e-16) << k.a << "," << k.b;
    EXPECT_NEAR(s, k.s, 4e-16) << k.a << "," << k.b;
    EXPECT_NEAR(b, k.z, 4e-15 * std::fabs(k.z)) << k.a << "," << k.b;
    // Uses k.a and k.b because a and b now hold r and z.
    EXPECT_NEAR(c * k.a + s * k.b, k.r, 1e-14);
    EXPECT_NEAR(c * k.b - s * k.a, 0.0, 1e-14);
  }
}

TEST(Givens, ZeroPairIsIdentityAndWritesNothing) {
  double a = 0, b = -0.0, c = 7, s = 7;
  givens_(&a, &b, &c, &s);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
  EXPECT_TRUE(std::signbit(b));  // untouched, so still -0
}

TEST(Rotate, IdentityAndEmptyLeaveVectorsBitForBit) {
  double p[3] = {1.5, -0.0, 3.25}, q[3] = {2.5, 4.0, -1.0};
  double p0[3], q0[3];
  std::memcpy(p0, p, sizeof p);
  std::memcpy(q0, q, sizeof q);
  const int zero = 0, three = 3;
  double c = 0.6, s = 0.8, one = 1, nil = 0;
  rotate_(&zero, &c, &s, p, q);
  // Computing 1 * -0.0 + 0 * 4.0 would turn p[1] into +0.0, which memcmp detects.
  rotate_(&three, &one, &nil, p, q);
  EXPECT_EQ(std::memcmp(p, p0, sizeof p), 0);
  EXPECT_EQ(std::memcmp(q, q0, sizeof q), 0);
  rotate_(&three, &c, &s, p, q);
  EXPECT_DOUBLE_EQ(p[0], 0.6 * 1.5 + 0.8 * 2.5);
  EXPECT_DOUBLE_EQ(q[0], 0.6 * 2.5 - 0.8 * 1.5);
}

}  // namespace
