// Argument checks of the level-2 and level-3 BLAS routines.
//
// Each function returns the position (1-based, in the routine's argument
// list) of the first invalid argument, in the order in which the standard
// routine checks its arguments, or 0 when all are valid. An option letter is
// compared case-insensitively on its first character; sizes must not be
// negative; an increment must not be zero; a leading dimension must be at
// least max(1, number of rows of the stored matrix). The level-1 routines
// make no checks: a size below one makes them do nothing.
#ifndef TAVIK_BOUNDARY_BLAS_ARGUMENTS_H
#define TAVIK_BOUNDARY_BLAS_ARGUMENTS_H

#include "boundary/conventions.h"

namespace tavik::blas {

// Whether the option letter c is the (upper case) letter upper, in either case.
constexpr bool same_letter(char c, char upper) {
  return c == upper || (c >= 'a' && c <= 'z' && c - 'a' + 'A' == upper);
}

Int gemm_argument_error(char transa, char transb, Int m, Int n, Int k, Int lda, Int ldb,
                        Int ldc);
Int gemv_argument_error(char trans, Int m, Int n, Int lda, Int incx, Int incy);
Int ger_argument_error(Int m, Int n, Int incx, Int incy, Int lda);
Int trmv_argument_error(char uplo, char trans, char diag, Int n, Int lda, Int incx);
// dtrmm and dtrsm make the same checks.
Int triangular_multiple_argument_error(char side, char uplo, char transa, char diag, Int m,
                                       Int n, Int lda, Int ldb);

}  // namespace tavik::blas

#endif  // TAVIK_BOUNDARY_BLAS_ARGUMENTS_H
