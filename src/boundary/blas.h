// The BLAS and LAPACK auxiliary routines that the library exports, with the
// standard Fortran calling convention: every argument by reference, and one
// hidden length argument (size_t) per character argument, after all the
// standard ones. A Fortran LOGICAL is a 4-byte integer, nonzero meaning
// true; a Fortran REAL (ieeeck_'s zero and one) is a float.
//
// The BLAS routines forward to private copies of the reference routines
// (reference_routines.h) after making the argument checks that the
// reference routine makes; an invalid argument makes them return without
// doing anything, and nothing ever reaches an error handler. xerbla_ does
// nothing. dlamc1_, dlamc2_, dlamc4_ and dlamc5_ are the library's own
// (machine.h).
#ifndef TAVIK_BOUNDARY_BLAS_H
#define TAVIK_BOUNDARY_BLAS_H

#include <cstddef>

extern "C" {
// Level 1.
void daxpy_(const int* n, const double* da, const double* dx, const int* incx, double* dy,
            const int* incy);
void dcopy_(const int* n, const double* dx, const int* incx, double* dy, const int* incy);
double ddot_(const int* n, const double* dx, const int* incx, const double* dy,
             const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void drot_(const int* n, double* dx, const int* incx, double* dy, const int* incy,
           const double* c, const double* s);
void dscal_(const int* n, const double* da, double* dx, const int* incx);
void dswap_(const int* n, double* dx, const int* incx, double* dy, const int* incy);
int idamax_(const int* n, const double* dx, const int* incx);

// Level 2.
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t trans_len);
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);
void dtrmv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx, std::size_t uplo_len,
            std::size_t trans_len, std::size_t diag_len);

// Level 3.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc,
            std::size_t transa_len, std::size_t transb_len);
void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb, std::size_t side_len, std::size_t uplo_len,
            std::size_t transa_len, std::size_t diag_len);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb, std::size_t side_len, std::size_t uplo_len,
            std::size_t transa_len, std::size_t diag_len);

// LAPACK auxiliaries.
double dlamch_(const char* cmach, std::size_t cmach_len);
void dlamc1_(int* beta, int* t, int* rnd, int* ieee1);
void dlamc2_(int* beta, int* t, int* rnd, double* eps, int* emin, double* rmin, int* emax,
             double* rmax);
double dlamc3_(const double* a, const double* b);
void dlamc4_(int* emin, const double* start, const int* base);
void dlamc5_(const int* beta, const int* p, const int* emin, const int* ieee, int* emax,
             double* rmax);
int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1, const int* n2,
            const int* n3, const int* n4, std::size_t name_len, std::size_t opts_len);
int iparmq_(const int* ispec, const char* name, const char* opts, const int* n, const int* ilo,
            const int* ihi, const int* lwork, std::size_t name_len, std::size_t opts_len);
int ieeeck_(const int* ispec, const float* zero, const float* one);
int lsame_(const char* ca, const char* cb, std::size_t ca_len, std::size_t cb_len);
void xerbla_(const char* srname, const int* info, std::size_t srname_len);
}

#endif  // TAVIK_BOUNDARY_BLAS_H
