// Argument checks of the level-2 and level-3 BLAS routines (see
// blas_arguments.h). The numbers returned are argument positions:
//   dgemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc)
//   dgemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy)
//   dger(m, n, alpha, x, incx, y, incy, a, lda)
//   dtrmv(uplo, trans, diag, n, a, lda, x, incx)
//   dtrmm/dtrsm(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb)
#include "boundary/blas_arguments.h"

#include <algorithm>

namespace tavik::blas {
namespace {

bool is_transpose_option(char c) {
  return same_letter(c, 'N') || same_letter(c, 'T') || same_letter(c, 'C');
}

bool is_triangle_option(char c) { return same_letter(c, 'U') || same_letter(c, 'L'); }

bool is_diagonal_option(char c) { return same_letter(c, 'U') || same_letter(c, 'N'); }

bool is_side_option(char c) { return same_letter(c, 'L') || same_letter(c, 'R'); }

// A leading dimension is too small for a matrix of `rows` rows.
bool too_small(Int ld, Int rows) { return ld < std::max<Int>(1, rows); }

}  // namespace

Int gemm_argument_error(char transa, char transb, Int m, Int n, Int k, Int lda, Int ldb,
                        Int ldc) {
  // op(A) is m x k and op(B) is k x n; A and B are stored transposed
  // unless their option is 'N'.
  const Int rows_a = same_letter(transa, 'N') ? m : k;
  const Int rows_b = same_letter(transb, 'N') ? k : n;
  if (!is_transpose_option(transa)) return 1;
  if (!is_transpose_option(transb)) return 2;
  if (m < 0) return 3;
  if (n < 0) return 4;
  if (k < 0) return 5;
  if (too_small(lda, rows_a)) return 8;
  if (too_small(ldb, rows_b)) return 10;
  if (too_small(ldc, m)) return 13;
  return 0;
}

Int gemv_argument_error(char trans, Int m, Int n, Int lda, Int incx, Int incy) {
  if (!is_transpose_option(trans)) return 1;
  if (m < 0) return 2;
  if (n < 0) return 3;
  if (too_small(lda, m)) return 6;
  if (incx == 0) return 8;
  if (incy == 0) return 11;
  return 0;
}

Int ger_argument_error(Int m, Int n, Int incx, Int incy, Int lda) {
  if (m < 0) return 1;
  if (n < 0) return 2;
  if (incx == 0) return 5;
  if (incy == 0) return 7;
  if (too_small(lda, m)) return 9;
  return 0;
}

Int trmv_argument_error(char uplo, char trans, char diag, Int n, Int lda, Int incx) {
  if (!is_triangle_option(uplo)) return 1;
  if (!is_transpose_option(trans)) return 2;
  if (!is_diagonal_option(diag)) return 3;
  if (n < 0) return 4;
  if (too_small(lda, n)) return 6;
  if (incx == 0) return 8;
  return 0;
}

Int triangular_multiple_argument_error(char side, char uplo, char transa, char diag, Int m,
                                       Int n, Int lda, Int ldb) {
  // A is m x m when it multiplies from the left, n x n from the right.
  const Int rows_a = same_letter(side, 'L') ? m : n;
  if (!is_side_option(side)) return 1;
  if (!is_triangle_option(uplo)) return 2;
  if (!is_transpose_option(transa)) return 3;
  if (!is_diagonal_option(diag)) return 4;
  if (m < 0) return 5;
  if (n < 0) return 6;
  if (too_small(lda, rows_a)) return 9;
  if (too_small(ldb, m)) return 11;
  return 0;
}

}  // namespace tavik::blas
