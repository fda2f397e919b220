// Exported LAPACK auxiliary routines (see blas.h): dlamch_, dlamc3_,
// ilaenv_, iparmq_, ieeeck_ and lsame_ forward to the private reference
// copies; xerbla_, and the private tavik_reference_xerbla_ that the copies
// call, do nothing. (dlamc1_, dlamc2_, dlamc4_ and dlamc5_ are in
// machine.cpp.)
#include "boundary/blas.h"
#include "boundary/export.h"
#include "boundary/reference_routines.h"

using std::size_t;

TAVIK_EXPORT double dlamch_(const char* cmach, size_t cmach_len) {
  return tavik_reference_dlamch_(cmach, cmach_len);
}

TAVIK_EXPORT double dlamc3_(const double* a, const double* b) {
  return tavik_reference_dlamc3_(a, b);
}

TAVIK_EXPORT int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1,
                         const int* n2, const int* n3, const int* n4, size_t name_len,
                         size_t opts_len) {
  return tavik_reference_ilaenv_(ispec, name, opts, n1, n2, n3, n4, name_len, opts_len);
}

TAVIK_EXPORT int iparmq_(const int* ispec, const char* name, const char* opts, const int* n,
                         const int* ilo, const int* ihi, const int* lwork, size_t name_len,
                         size_t opts_len) {
  return tavik_reference_iparmq_(ispec, name, opts, n, ilo, ihi, lwork, name_len, opts_len);
}

TAVIK_EXPORT int ieeeck_(const int* ispec, const float* zero, const float* one) {
  return tavik_reference_ieeeck_(ispec, zero, one);
}

TAVIK_EXPORT int lsame_(const char* ca, const char* cb, size_t ca_len, size_t cb_len) {
  return tavik_reference_lsame_(ca, cb, ca_len, cb_len);
}

// The parameter-error hook: it returns at once, whatever its arguments, and
// reads none of them.
TAVIK_EXPORT void xerbla_(const char*, const int*, size_t) {}

TAVIK_REFERENCE void tavik_reference_xerbla_(const char*, const int*, size_t) {}
