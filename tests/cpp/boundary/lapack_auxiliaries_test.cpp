// The exported LAPACK auxiliaries: the machine parameters of dlamc1_,
// dlamc2_, dlamc4_ and dlamc5_ agree with dlamch_ (the library's and the
// system LAPACK's), and the forwarded dlamc3_, lsame_, ilaenv_, iparmq_ and
// ieeeck_ give what the system LAPACK gives. Nonsensical arguments to the
// machine-parameter routines finish with finite work.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "boundary/blas.h"
#include "boundary/machine.h"
#include "library_handle.h"

namespace {

using tavik_test::Library;

// Opens the built library next to the system LAPACK and compares what their routines return with
// each other or with known values. Member order matters: the system LAPACK is constructed first
// and with RTLD_GLOBAL, so its symbols can already satisfy references of the library opened after
// it. Each fixture test looks up its routines by name, stops if a lookup gave null, and only then
// calls them. The one test outside the fixture calls tavik::machine functions directly with
// extreme arguments.
class ExportedLapack : public ::testing::Test {
 protected:
  Library host_lapack{"liblapack.so.3", RTLD_NOW | RTLD_GLOBAL};
  Library lib{TAVIK_SHARED_LIBRARY};

  void SetUp() override {
    ASSERT_TRUE(lib.is_open()) << dlerror();
    ASSERT_TRUE(host_lapack.is_open()) << dlerror();
  }
};

TEST_F(ExportedLapack, MachineParametersAgreeWithDlamch) {
  // decltype only borrows the declared function type; the call goes to the address found in the
  // opened library, not to a function of the same name linked into the test.
  auto* dlamch = lib.get<decltype(dlamch_)>("dlamch_");
  auto* host_dlamch = host_lapack.get<decltype(dlamch_)>("dlamch_");
  auto* dlamc1 = lib.get<decltype(dlamc1_)>("dlamc1_");
  auto* dlamc2 = lib.get<decltype(dlamc2_)>("dlamc2_");
  ASSERT_TRUE(dlamch && host_dlamch && dlamc1 && dlamc2);

  // The starting values differ from the expected results, so an output the routine left untouched
  // fails the checks below.
  int beta = 0, t = 0, rnd = -1, ieee1 = -1;
  dlamc1(&beta, &t, &rnd, &ieee1);
  EXPECT_EQ(beta, 2);
  EXPECT_EQ(t, DBL_MANT_DIG);
  EXPECT_EQ(rnd, 1);
  EXPECT_EQ(ieee1, 1);

  int beta2 = 0, t2 = 0, rnd2 = -1, emin = 0, emax = 0;
  double eps = 0, rmin = 0, rmax = 0;
  dlamc2(&beta2, &t2, &rnd2, &eps, &emin, &rmin, &emax, &rmax);
  EXPECT_EQ(beta2, beta);
  EXPECT_EQ(t2, t);
  EXPECT_EQ(rnd2, rnd);

  const struct {
    char letter;
    double value;
  } expected[] = {{'B', double(beta2)}, {'N', double(t2)},   {'R', rnd2 ? 1.0 : 0.0},
                  {'E', eps},           {'M', double(emin)}, {'U', rmin},
                  {'L', double(emax)},  {'O', rmax}};
  for (const auto& e : expected) {
    // 'E' - 'A' + 'a' is 'e', so each query is made in both cases. The trailing 1 in the calls is
    // the hidden length Fortran passes for a character argument.
    for (char letter : {e.letter, char(e.letter - 'A' + 'a')}) {
      EXPECT_EQ(dlamch(&letter, 1), e.value) << letter;
      EXPECT_EQ(host_dlamch(&letter, 1), e.value) << letter;
    }
  }
  // The same values as the C library's description of double.
  EXPECT_EQ(eps, DBL_EPSILON / 2);
  // Exponents follow the convention of a significand in [0.5, 1): with emin = -1021 the smallest
  // normal number is 0.5 * 2^-1021 = 2^-1022, which is DBL_MIN.
  EXPECT_EQ(emin, DBL_MIN_EXP);
  EXPECT_EQ(rmin, DBL_MIN);
  EXPECT_EQ(emax, DBL_MAX_EXP);
  EXPECT_EQ(rmax, DBL_MAX);
}

TEST_F(ExportedLapack, Dlamc3Dlamc4AndDlamc5OnKnownArithmetics) {
  auto* dlamc3 = lib.get<decltype(dlamc3_)>("dlamc3_");
  auto* dlamc4 = lib.get<decltype(dlamc4_)>("dlamc4_");
  auto* dlamc5 = lib.get<decltype(dlamc5_)>("dlamc5_");
  ASSERT_TRUE(dlamc3 && dlamc4 && dlamc5);

  // 1 + DBL_EPSILON / 2 lies halfway between two doubles and rounds to the even one, 1.0; three
  // quarters of DBL_EPSILON is past halfway and rounds up. A sum returned in wider precision would
  // fail both checks.
  const double one = 1, half_ulp = DBL_EPSILON / 2, three_quarter_ulp = 0.75 * DBL_EPSILON;
  EXPECT_EQ(dlamc3(&one, &half_ulp), 1.0);
  EXPECT_EQ(dlamc3(&one, &three_quarter_ulp), 1.0 + DBL_EPSILON);

  // A full significand loses digits below the normalized range; a single
  // digit only when it leaves the subnormal one.
  const struct {
    double start;
    int base, emin;
  } underflow[] = {{1.0 + DBL_EPSILON, 2, DBL_MIN_EXP},
                   {-(1.0 + DBL_EPSILON), 2, DBL_MIN_EXP},
                   {1.0, 2, DBL_MIN_EXP - DBL_MANT_DIG + 1},
                   {1.5, 2, DBL_MIN_EXP + 1 - DBL_MANT_DIG + 1},
                   {3.0 + 2 * DBL_EPSILON, 2, DBL_MIN_EXP}};
  // 1.0 + DBL_EPSILON can be halved exactly 1022 times, down to the smallest normal exponent, and
  // 1 - 1022 gives -1021. 1.0 has a single digit and survives 1074 halvings, down to 2^-1074,
  // which gives -1073.
  for (const auto& u : underflow) {
    int emin = 0;
    dlamc4(&emin, &u.start, &u.base);
    EXPECT_EQ(emin, u.emin) << u.start;
  }

  const struct {
    int beta, p, emin, ieee, emax;
    double rmax;
  } overflow[] = {{2, DBL_MANT_DIG, DBL_MIN_EXP, 1, DBL_MAX_EXP, DBL_MAX},
                  {2, FLT_MANT_DIG, FLT_MIN_EXP, 1, FLT_MAX_EXP, FLT_MAX},
                  {2, FLT_MANT_DIG, FLT_MIN_EXP, 0, FLT_MAX_EXP + 1, 2.0 * FLT_MAX}};
  // Without the ieee flag no exponent is set aside for infinity and NaN, so emax goes from 128 to
  // 129 and rmax = (1 - 2^-24) * 2^emax doubles. The expected 2.0 * FLT_MAX is a double product
  // and does not overflow.
  for (const auto& o : overflow) {
    int emax = 0;
    double rmax = 0;
    dlamc5(&o.beta, &o.p, &o.emin, &o.ieee, &emax, &rmax);
    EXPECT_EQ(emax, o.emax) << o.p << " " << o.ieee;
    EXPECT_EQ(rmax, o.rmax) << o.p << " " << o.ieee;
  }
}

TEST(MachineParameters, NonsensicalArgumentsFinish) {
  using namespace tavik::machine;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Dividing 0 or infinity, or dividing by 1, leaves the value as it is, so a loop that waits for
  // a lost digit would not end by itself.
  for (double start : {0.0, inf, -inf, nan, 1e300, 1e-310})
    for (int base : {INT_MIN, -2, 0, 1, 2, 3, INT_MAX}) {
      const int emin = underflow_exponent(start, base);
      EXPECT_GT(emin, -10000) << start << " " << base;
      EXPECT_LT(emin, 10000) << start << " " << base;
    }
  EXPECT_EQ(underflow_exponent(0.0, 2), 0);
  EXPECT_EQ(underflow_exponent(nan, 2), 0);
  for (int beta : {INT_MIN, -1, 0, 1, 2, INT_MAX})
    for (int p : {INT_MIN, 0, 1, 53, INT_MAX})
      for (int emin : {INT_MIN, -1021, 0, INT_MAX}) {
        const OverflowLimits limits = overflow_limits(beta, p, emin, true);
        EXPECT_GE(limits.emax, INT_MIN);  // finished, with some result
      }
  EXPECT_EQ(overflow_limits(2, 53, INT_MIN, true).emax, INT_MAX);
  EXPECT_EQ(overflow_limits(2, 53, -1021, true).rmax, DBL_MAX);
}

TEST_F(ExportedLapack, ForwardedAuxiliariesAgreeWithTheSystemLapack) {
  auto* lsame = lib.get<decltype(lsame_)>("lsame_");
  auto* ilaenv = lib.get<decltype(ilaenv_)>("ilaenv_");
  auto* iparmq = lib.get<decltype(iparmq_)>("iparmq_");
  auto* ieeeck = lib.get<decltype(ieeeck_)>("ieeeck_");
  auto* host_ilaenv = host_lapack.get<decltype(ilaenv_)>("ilaenv_");
  auto* host_iparmq = host_lapack.get<decltype(iparmq_)>("iparmq_");
  auto* host_ieeeck = host_lapack.get<decltype(ieeeck_)>("ieeeck_");
  ASSERT_TRUE(lsame && ilaenv && iparmq && ieeeck && host_ilaenv && host_iparmq && host_ieeeck);

  // '[' and '{' differ by 32 just as 'A' and 'a' do, so the last row fails a comparison that folds
  // case by that bit without checking for a letter.
  const struct {
    char a, b;
    bool same;
  } letters[] = {{'a', 'A', true}, {'A', 'a', true}, {'N', 'N', true},
                 {'t', 'T', true}, {'N', 'T', false}, {'[', '{', false}};
  for (const auto& l : letters)
    EXPECT_EQ(lsame(&l.a, &l.b, 1, 1) != 0, l.same) << l.a << l.b;

  const struct {
    int ispec;
    const char* name;
    const char* opts;
    int n1, n2, n3, n4;
  } queries[] = {{1, "DGETRF", " ", 500, 500, -1, -1}, {1, "dpotrf", "U", 200, -1, -1, -1},
                 {2, "DGEQRF", " ", 100, 80, -1, -1},  {3, "DORGQR", " ", 300, 300, 300, -1},
                 {6, "DGESVD", "NN", 100, 50, -1, -1}, {10, "DSTEVR", "", 0, 0, 0, 0},
                 {11, "DSTEVR", "", 0, 0, 0, 0},       {12, "DHSEQR", "SV", 200, 1, 200, 4000},
                 {0, "DGETRF", " ", 1, 1, 1, 1},       {99, "DGETRF", " ", 1, 1, 1, 1}};
  for (const auto& q : queries) {
    const std::size_t name_len = std::strlen(q.name), opts_len = std::strlen(q.opts);
    EXPECT_EQ(ilaenv(&q.ispec, q.name, q.opts, &q.n1, &q.n2, &q.n3, &q.n4, name_len, opts_len),
              host_ilaenv(&q.ispec, q.name, q.opts, &q.n1, &q.n2, &q.n3, &q.n4, name_len,
                          opts_len))
        << q.ispec << " " << q.name;
  }
  // Equal answers could both be the fallback 1, so this asks that DGETRF at n = 500 really gets a
  // block size above 1.
  int block = 1;
  const int n = 500, unused = -1;
  EXPECT_GT(ilaenv(&block, "DGETRF", " ", &n, &n, &unused, &unused, 6, 1), 1);

  for (int ispec : {12, 13, 14, 15, 16}) {
    const int size = 600, ilo = 1, ihi = 600, lwork = 100000;
    EXPECT_EQ(iparmq(&ispec, "DHSEQR", "SV", &size, &ilo, &ihi, &lwork, 6, 2),
              host_iparmq(&ispec, "DHSEQR", "SV", &size, &ilo, &ihi, &lwork, 6, 2))
        << ispec;
  }

  // ieeeck computes with the zero and one it is given to produce infinities, and for ispec 1 NaNs
  // too; a result of 1 means they behaved as IEEE arithmetic asks.
  const float zero = 0.0f, one = 1.0f;
  for (int ispec : {0, 1}) {
    EXPECT_EQ(ieeeck(&ispec, &zero, &one), 1) << ispec;
    EXPECT_EQ(ieeeck(&ispec, &zero, &one), host_ieeeck(&ispec, &zero, &one)) << ispec;
  }
}

}  // namespace
