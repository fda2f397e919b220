// Exported BLAS routines (see blas.h): each checks its arguments as the
// standard routine does and, when they are valid, forwards the call
// unchanged, hidden length arguments included, to the library's private
// copy of the reference routine. With an invalid argument it returns at
// once and leaves every output untouched.
#include "boundary/blas.h"
#include "boundary/blas_arguments.h"
#include "boundary/export.h"
#include "boundary/reference_routines.h"

using std::size_t;
using namespace tavik::blas;

// Level 1: the reference routines make no checks.

TAVIK_EXPORT void daxpy_(const int* n, const double* da, const double* dx, const int* incx,
                         double* dy, const int* incy) {
  // A negative increment walks its vector from the far end: with n = 3 and incx = -2 the first
  // element used is dx[4], the last dx[0].
  tavik_reference_daxpy_(n, da, dx, incx, dy, incy);
}

// An increment of zero is accepted here, unlike in the level-2 routines: with incx = 0 every
// element written to dy is dx[0].
TAVIK_EXPORT void dcopy_(const int* n, const double* dx, const int* incx, double* dy,
                         const int* incy) {
  tavik_reference_dcopy_(n, dx, incx, dy, incy);
}

// A size below one gives the sum over no elements, 0.
TAVIK_EXPORT double ddot_(const int* n, const double* dx, const int* incx, const double* dy,
                          const int* incy) {
  return tavik_reference_ddot_(n, dx, incx, dy, incy);
}

// The sum of squares is scaled on the way, so the elements (3e200, 4e200) give 5e200 although
// their squares exceed the double range.
TAVIK_EXPORT double dnrm2_(const int* n, const double* x, const int* incx) {
  return tavik_reference_dnrm2_(n, x, incx);
}

TAVIK_EXPORT void drot_(const int* n, double* dx, const int* incx, double* dy, const int* incy,
                        const double* c, const double* s) {
  // Both vectors are updated in place: each pair (x, y) becomes (c*x + s*y, c*y - s*x), computed
  // from the old values of both.
  tavik_reference_drot_(n, dx, incx, dy, incy, c, s);
}

TAVIK_EXPORT void dscal_(const int* n, const double* da, double* dx, const int* incx) {
  // With only one vector there is no direction to match, and the reference routine does nothing
  // when incx is zero or negative.
  tavik_reference_dscal_(n, da, dx, incx);
}

TAVIK_EXPORT void dswap_(const int* n, double* dx, const int* incx, double* dy,
                         const int* incy) {
  tavik_reference_dswap_(n, dx, incx, dy, incy);
}

// The result is a 1-based element number, not an array offset: with incx = 2 a result of 3 means
// dx[4]. Ties go to the first element, and 0 means that there was none to look at.
TAVIK_EXPORT int idamax_(const int* n, const double* dx, const int* incx) {
  return tavik_reference_idamax_(n, dx, incx);
}

// Level 2.

TAVIK_EXPORT void dgemv_(const char* trans, const int* m, const int* n, const double* alpha,
                         const double* a, const int* lda, const double* x, const int* incx,
                         const double* beta, double* y, const int* incy, size_t trans_len) {
  // The check takes values, so these six pointers are read even when m or n is zero. With m = 3
  // and lda = 2 it gives 6 and y stays as it was.
  if (gemv_argument_error(*trans, *m, *n, *lda, *incx, *incy) != 0) return;
  tavik_reference_dgemv_(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, trans_len);
}

TAVIK_EXPORT void dger_(const int* m, const int* n, const double* alpha, const double* x,
                        const int* incx, const double* y, const int* incy, double* a,
                        const int* lda) {
  // The check takes lda last, whereas the dgemv check takes it before the increments. All are
  // plain integers, so a swapped order would still compile.
  if (ger_argument_error(*m, *n, *incx, *incy, *lda) != 0) return;
  tavik_reference_dger_(m, n, alpha, x, incx, y, incy, a, lda);
}

TAVIK_EXPORT void dtrmv_(const char* uplo, const char* trans, const char* diag, const int* n,
                         const double* a, const int* lda, double* x, const int* incx,
                         size_t uplo_len, size_t trans_len, size_t diag_len) {
  // The vector x is both input and result, so returning here leaves the caller's input in place.
  if (trmv_argument_error(*uplo, *trans, *diag, *n, *lda, *incx) != 0) return;
  tavik_reference_dtrmv_(uplo, trans, diag, n, a, lda, x, incx, uplo_len, trans_len, diag_len);
}

// Level 3.

TAVIK_EXPORT void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                         const int* k, const double* alpha, const double* a, const int* lda,
                         const double* b, const int* ldb, const double* beta, double* c,
                         const int* ldc, size_t transa_len, size_t transb_len) {
  // The bound on lda depends on transa: with m = 2 and k = 5, 'N' needs lda >= 2 but 'T' needs lda
  // >= 5, because A is then stored as k x m.
  if (gemm_argument_error(*transa, *transb, *m, *n, *k, *lda, *ldb, *ldc) != 0) return;
  // A k of zero is valid and still has an effect: c is scaled by beta.
  tavik_reference_dgemm_(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc,
                         transa_len, transb_len);
}

TAVIK_EXPORT void dtrmm_(const char* side, const char* uplo, const char* transa,
                         const char* diag, const int* m, const int* n, const double* alpha,
                         const double* a, const int* lda, double* b, const int* ldb,
                         size_t side_len, size_t uplo_len, size_t transa_len,
                         size_t diag_len) {
  // The order of A follows side: with m = 4 and n = 7, 'R' makes A 7 x 7 and needs lda >= 7, while
  // ldb >= 4 is enough for either side.
  if (triangular_multiple_argument_error(*side, *uplo, *transa, *diag, *m, *n, *lda, *ldb) != 0)
    return;
  tavik_reference_dtrmm_(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len,
                         uplo_len, transa_len, diag_len);
}

TAVIK_EXPORT void dtrsm_(const char* side, const char* uplo, const char* transa,
                         const char* diag, const int* m, const int* n, const double* alpha,
                         const double* a, const int* lda, double* b, const int* ldb,
                         size_t side_len, size_t uplo_len, size_t transa_len,
                         size_t diag_len) {
  // Only the options and sizes are examined, never the entries of a, so a nonsingular triangle is
  // the caller's responsibility.
  if (triangular_multiple_argument_error(*side, *uplo, *transa, *diag, *m, *n, *lda, *ldb) != 0)
    return;
  // The solution replaces the right-hand sides in b.
  tavik_reference_dtrsm_(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len,
                         uplo_len, transa_len, diag_len);
}
