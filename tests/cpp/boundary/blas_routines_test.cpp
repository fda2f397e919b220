// The exported BLAS routines, called through the shared library's dynamic
// symbols in a process that has the system BLAS loaded too: they resolve to
// the library's own code, compute what the naive loops compute, and with an
// invalid argument return without touching their outputs and without
// printing. The argument checks report the first invalid argument in the
// standard order.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "boundary/blas.h"
#include "boundary/blas_arguments.h"
#include "library_handle.h"

namespace {

using tavik_test::Library;
using tavik_test::OutputCapture;

// The fixed seed makes a failure repeatable, and the tests give different arrays different seeds
// so that a mix-up of two operands shows in the result. Values lie in [-2, 2).
std::vector<double> random_vector(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-2.0, 2.0);
  std::vector<double> v(n);
  for (double& x : v) x = dist(gen);
  return v;
}

// Compares representations, not values: 0.0 and -0.0 differ, and a NaN equals its own copy. The
// sizes are compared first so that memcmp stays within both vectors.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Resolves symbolic links and relative parts, so that two spellings of one file compare equal. A
// path that cannot be resolved is returned as given.
std::string real_path(const char* path) {
  char buf[PATH_MAX];
  return realpath(path, buf) != nullptr ? std::string(buf) : std::string(path);
}

// The library opened after the system BLAS, as in an R process.
class ExportedBlas : public ::testing::Test {
 protected:
  // Members are constructed in declaration order, so the system BLAS is loaded before the library.
  // RTLD_GLOBAL offers its symbols to libraries loaded later, which creates the possible name
  // clash these tests are about; swapping the two members would lose that.
  Library host_blas{"libblas.so.3", RTLD_NOW | RTLD_GLOBAL};
  Library lib{TAVIK_SHARED_LIBRARY};

  // F is a function type, taken from the declaration in the header by decltype, so calls through
  // the pointer are checked against it. EXPECT_NE does not end the test, which is why callers
  // assert on the pointer again before using it.
  template <class F>
  F* routine(const char* name) {
    F* f = lib.get<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
};

// Looks each name up through the library's handle, then asks the loader which file holds that
// address. A lookup that had fallen through to another BLAS would give an address in a different
// file.
TEST_F(ExportedBlas, RoutinesResolveToTheLibraryNotToTheHostBlas) {
  ASSERT_TRUE(lib.is_open()) << dlerror();
  ASSERT_TRUE(host_blas.is_open()) << dlerror();
  const std::string library = real_path(TAVIK_SHARED_LIBRARY);
  for (const char* name : {"daxpy_", "dcopy_", "ddot_", "dgemm_", "dgemv_", "dger_", "dnrm2_",
                           "drot_", "dscal_", "dswap_", "dtrmm_", "dtrmv_", "dtrsm_", "idamax_",
                           "dlamch_", "dlamc3_", "ilaenv_", "iparmq_", "ieeeck_", "lsame_",
                           "xerbla_"}) {
    void* ours = lib.get<void>(name);
    ASSERT_NE(ours, nullptr) << name;
    Dl_info info{};
    // dladdr returns zero on failure, and info would then hold no file name to compare.
    ASSERT_NE(dladdr(ours, &info), 0) << name;
    EXPECT_EQ(real_path(info.dli_fname), library) << name;
    // Also holds when the host lookup yields null, since ours is known to be non-null by now.
    EXPECT_NE(ours, host_blas.get<void>(name)) << name;
  }
}

// C = alpha op(A) op(B) + beta C, naively.
void naive_gemm(char ta, char tb, int m, int n, int k, double alpha, const double* a, int lda,
                const double* b, int ldb, double beta, double* c, int ldc) {
  // Any letter but N counts as a transpose, so C and T mean the same, as they do for real
  // matrices.
  const bool at = ta != 'N' && ta != 'n';
  const bool bt = tb != 'N' && tb != 'n';
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      double sum = 0;
      for (int l = 0; l < k; ++l) {
        // Storage is column-major: A(i, l) is at i + l * lda, and the transposed read takes A(l,
        // i) instead.
        const double x = at ? a[l + i * lda] : a[i + l * lda];
        const double y = bt ? b[j + l * ldb] : b[l + j * ldb];
        sum += x * y;
      }
      // With k = 0 the sum is zero and the entry becomes beta times its old value. Rows from m to
      // ldc - 1 are not written.
      c[i + j * ldc] = alpha * sum + beta * c[i + j * ldc];
    }
}

TEST_F(ExportedBlas, DgemmMatchesTheTripleLoopAndLeavesPaddingAlone) {
  auto* dgemm = routine<decltype(dgemm_)>("dgemm_");
  ASSERT_NE(dgemm, nullptr);
  struct Case {
    char ta, tb;
    int m, n, k;
    double alpha, beta;
  };
  // The cases mix upper and lower case letters and cover the special values: beta = 0, an empty
  // inner dimension k = 0 that leaves beta C, and alpha = 0, where the product drops out.
  const Case cases[] = {{'N', 'N', 3, 4, 5, 1.5, -0.5}, {'T', 'N', 3, 4, 5, 1.0, 0.0},
                        {'n', 'c', 4, 2, 3, -2.0, 1.0}, {'C', 't', 1, 5, 2, 0.5, 2.0},
                        {'N', 'T', 3, 3, 0, 1.0, 0.25}, {'N', 'N', 2, 2, 3, 0.0, 3.0}};
  for (const Case& t : cases) {
    const bool at = t.ta != 'N' && t.ta != 'n';
    const bool bt = t.tb != 'N' && t.tb != 'n';
    // Each leading dimension exceeds the row count, so code that confuses the two reads wrong
    // entries. The first case has a 3 x 5 A with lda = 5, a 5 x 4 B with ldb = 6 and ldc = 6.
    const int lda = (at ? t.k : t.m) + 2, ldb = (bt ? t.n : t.k) + 1, ldc = t.m + 3;
    // The extra element keeps the vector non-empty when k = 0 makes the product of dimensions
    // zero.
    const std::vector<double> a = random_vector(lda * (at ? t.m : t.k) + 1, 1);
    const std::vector<double> b = random_vector(ldb * (bt ? t.k : t.n) + 1, 2);
    std::vector<double> c = random_vector(ldc * t.n, 3);
    std::vector<double> expected = c;
    naive_gemm(t.ta, t.tb, t.m, t.n, t.k, t.alpha, a.data(), lda, b.data(), ldb, t.beta,
               expected.data(), ldc);
    // The two trailing ones are the hidden lengths of the character arguments ta and tb in the
    // Fortran calling convention.
    dgemm(&t.ta, &t.tb, &t.m, &t.n, &t.k, &t.alpha, a.data(), &lda, b.data(), &ldb, &t.beta,
          c.data(), &ldc, 1, 1);
    for (std::size_t i = 0; i < c.size(); ++i) {
      // i % ldc is the row. Padding rows must be exactly as before, while computed entries get a
      // tolerance because the routine may add the terms in another order than the loop.
      if (static_cast<int>(i % ldc) >= t.m)
        EXPECT_EQ(c[i], expected[i]) << t.ta << t.tb << " padding " << i;
      else
        EXPECT_NEAR(c[i], expected[i], 1e-13) << t.ta << t.tb << " entry " << i;
    }
  }
}

// A call of dgemm with its expected verdict; info counts the Fortran arguments from 1, so lda is
// 8, ldb 10 and ldc 13, and zero means the call is valid.
struct GemmArguments {
  char ta, tb;
  int m, n, k, lda, ldb, ldc;
  int info;  // position of the first invalid argument
};

TEST_F(ExportedBlas, DgemmWithAnInvalidArgumentWritesAndPrintsNothing) {
  auto* dgemm = routine<decltype(dgemm_)>("dgemm_");
  ASSERT_NE(dgemm, nullptr);
  // Several rows hold more than one error or sit on a boundary. A blank ta with m = -1 must report
  // 1, not 3; m = 0 with lda = 0 still reports 8, because a leading dimension must be at least 1;
  // and with ta = T, lda = 2 is too small for k = 3 although m is 2.
  const GemmArguments cases[] = {
      {'X', 'N', 2, 2, 2, 2, 2, 2, 1},  {'N', '?', 2, 2, 2, 2, 2, 2, 2},
      {' ', 'N', -1, 2, 2, 2, 2, 2, 1}, {'N', 'N', -1, 2, 2, 2, 2, 2, 3},
      {'N', 'N', 2, -1, 2, 2, 2, 2, 4}, {'N', 'N', 2, 2, -1, 2, 2, 2, 5},
      {'N', 'N', 3, 2, 2, 2, 2, 3, 8},  {'T', 'N', 2, 2, 3, 2, 3, 2, 8},
      {'N', 'N', 0, 2, 2, 0, 2, 1, 8},  {'N', 'N', 2, 2, 3, 2, 2, 2, 10},
      {'N', 'T', 2, 3, 2, 2, 2, 2, 10}, {'N', 'N', 3, 2, 2, 3, 2, 2, 13},
      {'N', 'N', 0, 2, 2, 1, 2, 0, 13}, {'N', 'N', 2, 2, 2, 2, 2, 2, 0}};
  for (const GemmArguments& t : cases) {
    EXPECT_EQ(tavik::blas::gemm_argument_error(t.ta, t.tb, t.m, t.n, t.k, t.lda, t.ldb, t.ldc),
              t.info)
        << t.ta << t.tb << " " << t.m << " " << t.n << " " << t.k;
    // The valid row tests the checker alone; the routine would rightly write C.
    if (t.info == 0) continue;
    const std::vector<double> a = random_vector(64, 4), b = random_vector(64, 5);
    const std::vector<double> before = random_vector(64, 6);
    std::vector<double> c = before;
    // With beta = 0 a call that went ahead on a non-empty C would overwrite it, so unchanged bits
    // show an early return.
    const double alpha = 1, beta = 0;
    OutputCapture capture;
    dgemm(&t.ta, &t.tb, &t.m, &t.n, &t.k, &alpha, a.data(), &t.lda, b.data(), &t.ldb, &beta,
          c.data(), &t.ldc, 1, 1);
    EXPECT_EQ(capture.text(), "") << "info " << t.info;
    EXPECT_TRUE(same_bits(c, before)) << "info " << t.info;
  }
}

TEST_F(ExportedBlas, DgemvMatchesTheLoopAndRejectsInvalidArguments) {
  auto* dgemv = routine<decltype(dgemv_)>("dgemv_");
  ASSERT_NE(dgemv, nullptr);
  const int m = 4, n = 3, lda = 6;
  const std::vector<double> a = random_vector(lda * n, 7), x = random_vector(8, 8);
  const double alpha = 0.75, beta = -1.25;
  struct Case {
    char trans;
    int incx, incy;
  };
  for (const Case& t : {Case{'N', 1, 1}, Case{'t', -1, 2}, Case{'C', 2, -1}}) {
    const bool tr = t.trans != 'N';
    const int len_x = tr ? m : n, len_y = tr ? n : m;
    // The smallest length that holds len_y elements at this stride: three elements at stride 2
    // need 1 + 2 * 2 = 5 entries.
    std::vector<double> y = random_vector(1 + (len_y - 1) * std::abs(t.incy), 9);
    std::vector<double> expected = y;
    for (int i = 0; i < len_y; ++i) {
      double sum = 0;
      for (int j = 0; j < len_x; ++j) {
        // A negative stride walks the vector from its far end: with len_x = 4 and incx = -1,
        // element j = 0 is x[3] and j = 3 is x[0].
        const int jx = t.incx > 0 ? j * t.incx : (len_x - 1 - j) * -t.incx;
        sum += (tr ? a[j + i * lda] : a[i + j * lda]) * x[jx];
      }
      const int iy = t.incy > 0 ? i * t.incy : (len_y - 1 - i) * -t.incy;
      expected[iy] = alpha * sum + beta * expected[iy];
    }
    dgemv(&t.trans, &m, &n, &alpha, a.data(), &lda, x.data(), &t.incx, &beta, y.data(), &t.incy,
          1);
    // Runs over the gaps between strided elements too, which expected still holds with their
    // starting values.
    for (std::size_t i = 0; i < y.size(); ++i)
      EXPECT_NEAR(y[i], expected[i], 1e-13) << t.trans << " " << i;
  }

  struct Invalid {
    char trans;
    int m, n, lda, incx, incy, info;
  };
  // lda is measured against the rows of A as stored, so m = 3 with lda = 2 fails even for T. The
  // stride cases are zero strides; negative ones are valid, as the cases above use them.
  for (const Invalid& t : {Invalid{'Q', 2, 2, 2, 1, 1, 1}, Invalid{'N', -1, 2, 2, 1, 1, 2},
                           Invalid{'N', 2, -3, 2, 1, 1, 3}, Invalid{'T', 3, 2, 2, 1, 1, 6},
                           Invalid{'N', 2, 2, 2, 0, 1, 8}, Invalid{'N', 2, 2, 2, 1, 0, 11}}) {
    EXPECT_EQ(tavik::blas::gemv_argument_error(t.trans, t.m, t.n, t.lda, t.incx, t.incy),
              t.info);
    const std::vector<double> before = random_vector(16, 10);
    std::vector<double> y = before;
    dgemv(&t.trans, &t.m, &t.n, &alpha, a.data(), &t.lda, x.data(), &t.incx, &beta, y.data(),
          &t.incy, 1);
    EXPECT_TRUE(same_bits(y, before)) << "info " << t.info;
  }
}

// Calls the checks directly, without the library's exported routines. Where a row has several
// errors, the expected number is the lowest position among them.
TEST(BlasArguments, LevelTwoAndThreeChecksInTheirOrder) {
  using namespace tavik::blas;
  // dger(m, n, alpha, x, incx, y, incy, a, lda)
  EXPECT_EQ(ger_argument_error(-1, -1, 0, 0, 0), 1);
  EXPECT_EQ(ger_argument_error(2, -1, 1, 1, 2), 2);
  EXPECT_EQ(ger_argument_error(2, 2, 0, 1, 2), 5);
  EXPECT_EQ(ger_argument_error(2, 2, 1, 0, 2), 7);
  // Both strides are negative, which is allowed, so the check goes on to lda = 1, too small for m
  // = 2.
  EXPECT_EQ(ger_argument_error(2, 2, -1, -1, 1), 9);
  EXPECT_EQ(ger_argument_error(0, 0, 1, 1, 1), 0);
  // dtrmv(uplo, trans, diag, n, a, lda, x, incx)
  EXPECT_EQ(trmv_argument_error('X', 'N', 'N', 2, 2, 1), 1);
  EXPECT_EQ(trmv_argument_error('l', 'D', 'N', 2, 2, 1), 2);
  EXPECT_EQ(trmv_argument_error('U', 'c', 'T', 2, 2, 1), 3);
  EXPECT_EQ(trmv_argument_error('U', 'N', 'u', -1, 2, 1), 4);
  EXPECT_EQ(trmv_argument_error('U', 'N', 'N', 3, 2, 1), 6);
  // An empty matrix does not excuse lda = 0; the lower bound is 1 even for n = 0.
  EXPECT_EQ(trmv_argument_error('U', 'N', 'N', 0, 0, 1), 6);
  EXPECT_EQ(trmv_argument_error('U', 'N', 'N', 2, 2, 0), 8);
  EXPECT_EQ(trmv_argument_error('L', 'T', 'U', 2, 2, -1), 0);
  // dtrmm/dtrsm(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb)
  EXPECT_EQ(triangular_multiple_argument_error('B', 'U', 'N', 'N', 2, 2, 2, 2), 1);
  EXPECT_EQ(triangular_multiple_argument_error('L', 'A', 'N', 'N', 2, 2, 2, 2), 2);
  // H is not among the accepted transpose letters, though lower case r and u are.
  EXPECT_EQ(triangular_multiple_argument_error('r', 'u', 'H', 'N', 2, 2, 2, 2), 3);
  EXPECT_EQ(triangular_multiple_argument_error('L', 'U', 'T', 'X', 2, 2, 2, 2), 4);
  EXPECT_EQ(triangular_multiple_argument_error('L', 'U', 'T', 'U', -2, 2, 2, 2), 5);
  EXPECT_EQ(triangular_multiple_argument_error('L', 'U', 'T', 'U', 2, -2, 2, 2), 6);
  // The order of A follows the side. On the left it is m = 3, so lda = 2 is too small; the next
  // row puts A on the right, where n = 3 sets the bound.
  EXPECT_EQ(triangular_multiple_argument_error('L', 'U', 'N', 'N', 3, 2, 2, 3), 9);
  EXPECT_EQ(triangular_multiple_argument_error('R', 'U', 'N', 'N', 2, 3, 2, 2), 9);
  EXPECT_EQ(triangular_multiple_argument_error('R', 'U', 'N', 'N', 3, 2, 2, 2), 11);
  EXPECT_EQ(triangular_multiple_argument_error('R', 'L', 'C', 'n', 3, 2, 2, 3), 0);
}

// op(A) of a triangular A stored in the leading n x n block of a (lda).
std::vector<double> triangular_operator(char uplo, char trans, char diag, int n,
                                        const double* a, int lda) {
  std::vector<double> op(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const bool inside = uplo == 'U' ? i <= j : i >= j;
      // The other triangle is taken as zero whatever is stored there. The test matrices hold
      // random numbers in it, so a routine that reads it gives a wrong product.
      double v = inside ? a[i + j * lda] : 0.0;
      // For a unit diagonal the stored diagonal is ignored as well. This comes before the
      // transposition because uplo and diag describe A as stored, not op(A).
      if (i == j && diag == 'U') v = 1.0;
      if (trans == 'N')
        op[i + j * n] = v;
      else
        op[j + i * n] = v;
    }
  return op;
}

// Goes through the 16 combinations of side, uplo, trans and diag. The solve is checked by
// multiplying its result back, the product by comparing it with the explicit one, so neither
// routine is tested against the other.
TEST_F(ExportedBlas, DtrsmAndDtrmmAgreeWithExplicitProductsForEveryOption) {
  auto* dtrsm = routine<decltype(dtrsm_)>("dtrsm_");
  auto* dtrmm = routine<decltype(dtrmm_)>("dtrmm_");
  ASSERT_NE(dtrsm, nullptr);
  ASSERT_NE(dtrmm, nullptr);
  const int m = 3, n = 4, ldb = 5;
  const double alpha = -1.5;
  for (char side : {'L', 'R'})
    for (char uplo : {'U', 'L'})
      for (char trans : {'N', 'T'})
        for (char diag : {'N', 'U'}) {
          // A multiplies B from the left with order m = 3 or from the right with order n = 4; lda
          // is one more, to keep padding in A.
          const int na = side == 'L' ? m : n, lda = na + 1;
          std::vector<double> a = random_vector(lda * na, 11);
          // The diagonal becomes 3, 4, 5 and so on, while other entries stay within [-2, 2), which
          // keeps rounding errors in the solve under the tolerance. With diag = U these values
          // must not be used.
          for (int i = 0; i < na; ++i) a[i + i * lda] = 3.0 + i;  // well conditioned
          const std::vector<double> op = triangular_operator(uplo, trans, diag, na, a.data(), lda);
          const std::vector<double> b = random_vector(ldb * n, 12);
          // product(x)(i, j) = (op(A) x)(i, j) or (x op(A))(i, j)
          auto product = [&](const std::vector<double>& x, int i, int j) {
            double sum = 0;
            for (int l = 0; l < na; ++l)
              sum += side == 'L' ? op[i + l * na] * x[l + j * ldb] : x[i + l * ldb] * op[l + j * na];
            return sum;
          };
          const std::string label = std::string{side, uplo, trans, diag};

          std::vector<double> x = b;
          dtrsm(&side, &uplo, &trans, &diag, &m, &n, &alpha, a.data(), &lda, x.data(), &ldb, 1, 1,
                1, 1);
          // dtrsm overwrites B with X, where op(A) X or X op(A) equals alpha B, so the product of
          // X must give back alpha times the original.
          for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i)
              EXPECT_NEAR(product(x, i, j), alpha * b[i + j * ldb], 1e-12) << label;

          std::vector<double> y = b;
          dtrmm(&side, &uplo, &trans, &diag, &m, &n, &alpha, a.data(), &lda, y.data(), &ldb, 1, 1,
                1, 1);
          for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i)
              EXPECT_NEAR(y[i + j * ldb], alpha * product(b, i, j), 1e-12) << label;
          // Rows 3 and 4 of each column are padding below the m = 3 rows of B and must keep their
          // values through the solve.
          for (int j = 0; j < n; ++j)
            for (int i = m; i < ldb; ++i) EXPECT_EQ(x[i + j * ldb], b[i + j * ldb]) << label;
        }

  // Invalid arguments: B stays as it was.
  const std::vector<double> a = random_vector(32, 13);
  const std::vector<double> before = random_vector(32, 14);
  struct Invalid {
    char side, uplo, trans, diag;
    int m, n, lda, ldb;
  };
  // These fail at side, diag, n, lda and ldb in turn. In the last, A has order n = 2 and fits its
  // lda, but B has three rows and ldb is 2.
  for (const Invalid& t : {Invalid{'X', 'U', 'N', 'N', 2, 2, 2, 2},
                           Invalid{'L', 'U', 'N', 'Z', 2, 2, 2, 2},
                           Invalid{'L', 'U', 'N', 'N', 2, -1, 2, 2},
                           Invalid{'L', 'U', 'N', 'N', 3, 2, 2, 3},
                           Invalid{'R', 'L', 'T', 'U', 3, 2, 2, 2}}) {
    std::vector<double> x = before, y = before;
    dtrsm(&t.side, &t.uplo, &t.trans, &t.diag, &t.m, &t.n, &alpha, a.data(), &t.lda, x.data(),
          &t.ldb, 1, 1, 1, 1);
    dtrmm(&t.side, &t.uplo, &t.trans, &t.diag, &t.m, &t.n, &alpha, a.data(), &t.lda, y.data(),
          &t.ldb, 1, 1, 1, 1);
    EXPECT_TRUE(same_bits(x, before) && same_bits(y, before)) << t.side << t.uplo << t.diag;
  }
}

TEST_F(ExportedBlas, LevelOneRoutinesMatchTheLoops) {
  auto* daxpy = routine<decltype(daxpy_)>("daxpy_");
  auto* ddot = routine<decltype(ddot_)>("ddot_");
  auto* dnrm2 = routine<decltype(dnrm2_)>("dnrm2_");
  auto* idamax = routine<decltype(idamax_)>("idamax_");
  auto* dscal = routine<decltype(dscal_)>("dscal_");
  auto* dswap = routine<decltype(dswap_)>("dswap_");
  auto* dcopy = routine<decltype(dcopy_)>("dcopy_");
  auto* drot = routine<decltype(drot_)>("drot_");
  ASSERT_TRUE(daxpy && ddot && dnrm2 && idamax && dscal && dswap && dcopy && drot);

  const int n = 5, one = 1, two = 2, minus_one = -1;
  const std::vector<double> x = {1.0, -4.0, 2.5, 0.5, -3.0};
  // Ten entries hold five elements at stride 2.
  const std::vector<double> y0 = random_vector(10, 15);
  const double da = 0.5;

  std::vector<double> y = y0;
  daxpy(&n, &da, x.data(), &one, y.data(), &two);  // y(2i) += da x(i)
  // Exact comparison is possible because 0.5 times each x is exact, leaving one rounding in the
  // addition. Odd positions are skipped by the stride and must not change.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(y[i], i % 2 == 0 ? y0[i] + da * x[i / 2] : y0[i]) << i;
  y = y0;
  daxpy(&n, &da, x.data(), &minus_one, y.data(), &one);  // x taken from its end
  for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], y0[i] + da * x[n - 1 - i]) << i;
  // A zero or negative length is no error for this routine; it means there is nothing to do.
  for (int bad : {0, -3}) {
    y = y0;
    daxpy(&bad, &da, x.data(), &one, y.data(), &one);
    EXPECT_TRUE(same_bits(y, y0));
  }

  double dot = 0, sq = 0;
  for (int i = 0; i < n; ++i) {
    dot += x[i] * y0[i];
    sq += x[i] * x[i];
  }
  EXPECT_NEAR(ddot(&n, x.data(), &one, y0.data(), &one), dot, 1e-14);
  EXPECT_NEAR(dnrm2(&n, x.data(), &one), std::sqrt(sq), 1e-14);
  // The result counts from 1, and the absolute value decides: -4.0 in second place is the largest.
  EXPECT_EQ(idamax(&n, x.data(), &one), 2);
  const int three = 3;  // x(1), x(3), x(5): the whole of x at stride 2
  EXPECT_EQ(idamax(&three, x.data(), &two), 3);  // |x(1)|, |x(3)|, |x(5)|: 1, 2.5, 3
  const int zero = 0;
  // Zero cannot be a position, so it stands for an empty vector.
  EXPECT_EQ(idamax(&zero, x.data(), &one), 0);

  std::vector<double> u = x;
  dscal(&n, &da, u.data(), &one);
  for (int i = 0; i < n; ++i) EXPECT_EQ(u[i], da * x[i]);
  std::vector<double> v(n, 0.0);
  dcopy(&n, x.data(), &one, v.data(), &one);
  EXPECT_EQ(v, x);
  std::vector<double> w = y0;
  w.resize(n);
  const std::vector<double> w0 = w;
  // v holds x from the copy before, so after the swap v has the old w and w has x. The rotation
  // below starts from this state.
  dswap(&n, v.data(), &one, w.data(), &one);
  EXPECT_EQ(v, w0);
  EXPECT_EQ(w, x);
  // 0.36 + 0.64 = 1, so this is a proper rotation. Both results need the old v and w; a routine
  // that used the new v for w would fail the second check.
  const double c = 0.6, s = 0.8;
  drot(&n, v.data(), &one, w.data(), &one, &c, &s);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(v[i], c * w0[i] + s * x[i], 1e-15);
    EXPECT_NEAR(w[i], c * x[i] - s * w0[i], 1e-15);
  }
}

TEST_F(ExportedBlas, DtrmvAndDgerComputeAndRejectLikeTheirChecks) {
  auto* dtrmv = routine<decltype(dtrmv_)>("dtrmv_");
  auto* dger = routine<decltype(dger_)>("dger_");
  ASSERT_TRUE(dtrmv && dger);
  const int n = 3, lda = 4, one = 1;
  const std::vector<double> a = random_vector(lda * n, 16), x0 = {1.0, 2.0, -1.0};
  // The transpose of the stored lower triangle, so op is upper triangular and x(i) gathers terms
  // from j >= i.
  const std::vector<double> op = triangular_operator('L', 'T', 'N', n, a.data(), lda);
  std::vector<double> x = x0;
  dtrmv("L", "T", "N", &n, a.data(), &lda, x.data(), &one, 1, 1, 1);
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    for (int j = 0; j < n; ++j) sum += op[i + j * n] * x0[j];
    EXPECT_NEAR(x[i], sum, 1e-14);
  }
  // A leading dimension of 2 is too small for n = 3, so x must come back unchanged.
  const int small = 2;
  x = x0;
  dtrmv("L", "T", "N", &n, a.data(), &small, x.data(), &one, 1, 1, 1);
  EXPECT_TRUE(same_bits(x, x0));

  std::vector<double> m = a;
  const double alpha = 2.0;
  dger(&n, &n, &alpha, x0.data(), &one, x0.data(), &one, m.data(), &lda);
  // The entries of x0 and alpha are small whole numbers, so their products are exact and the sums
  // can be compared exactly. Row 3 is padding and keeps the value of a.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < lda; ++i)
      EXPECT_EQ(m[i + j * lda], i < n ? a[i + j * lda] + alpha * x0[i] * x0[j] : a[i + j * lda]);
  m = a;
  // A zero stride for x is invalid, unlike a negative one, and the update must not start.
  const int zero = 0;
  dger(&n, &n, &alpha, x0.data(), &zero, x0.data(), &one, m.data(), &lda);
  EXPECT_TRUE(same_bits(m, a));
}

// The usual xerbla prints a message and stops the program. Here the calls must return, and
// reaching the final check is part of the evidence.
TEST_F(ExportedBlas, XerblaReturnsAndPrintsNothingWhateverItsArguments) {
  auto* xerbla = routine<decltype(xerbla_)>("xerbla_");
  ASSERT_NE(xerbla, nullptr);
  const int infos[] = {-1, 0, 1, 13, INT_MIN};
  OutputCapture capture;
  for (int info : infos) xerbla("DGEMM ", &info, 6);
  // Null pointers and a length far beyond the empty string require that the routine depend on none
  // of its arguments; reading the name by its length would run past the end.
  xerbla(nullptr, nullptr, 0);
  xerbla("", infos, static_cast<std::size_t>(-1));
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
