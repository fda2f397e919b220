// Private copies of the reference BLAS/LAPACK routines, linked into the
// library from the static reference archives with every routine name
// prefixed by tavik_reference_ (reference-blas.sh builds the object). The
// prefix keeps them out of reach of the dynamic linker's symbol lookup: the
// exported wrappers of blas.h call these, so a call never comes back to the
// wrapper itself nor goes to another BLAS that the host has loaded.
//
// The copies call tavik_reference_lsame_ and tavik_reference_xerbla_; the
// latter is defined by the library (lapack_exports.cpp) and does nothing.
#ifndef TAVIK_BOUNDARY_REFERENCE_ROUTINES_H
#define TAVIK_BOUNDARY_REFERENCE_ROUTINES_H

#include <cstddef>

// C linkage keeps the name exactly as written, trailing underscore included, so that it matches
// the symbol in the Fortran object. Hidden visibility still lets the library's own object files
// link to it but keeps it out of the dynamic symbol table. The macro serves for definitions as
// well as declarations.
#define TAVIK_REFERENCE extern "C" __attribute__((visibility("hidden")))

// C symbols carry no argument types, so a declaration that disagrees with the Fortran routine
// would still link and then pass the wrong arguments. The order of the parameters here must stay
// that of blas.h.
TAVIK_REFERENCE void tavik_reference_daxpy_(const int*, const double*, const double*, const int*,
                                            double*, const int*);
TAVIK_REFERENCE void tavik_reference_dcopy_(const int*, const double*, const int*, double*,
                                            const int*);
// A Fortran double precision function returns its result by value, unlike its arguments, which are
// all addresses.
TAVIK_REFERENCE double tavik_reference_ddot_(const int*, const double*, const int*,
                                             const double*, const int*);
TAVIK_REFERENCE double tavik_reference_dnrm2_(const int*, const double*, const int*);
TAVIK_REFERENCE void tavik_reference_drot_(const int*, double*, const int*, double*, const int*,
                                           const double*, const double*);
TAVIK_REFERENCE void tavik_reference_dscal_(const int*, const double*, double*, const int*);
TAVIK_REFERENCE void tavik_reference_dswap_(const int*, double*, const int*, double*,
                                            const int*);
// The result is a default Fortran INTEGER, taken here to be 4 bytes like int.
TAVIK_REFERENCE int tavik_reference_idamax_(const int*, const double*, const int*);

// The last parameter is the hidden length of the one character argument, passed by value.
TAVIK_REFERENCE void tavik_reference_dgemv_(const char*, const int*, const int*, const double*,
                                            const double*, const int*, const double*,
                                            const int*, const double*, double*, const int*,
                                            std::size_t);
// There are no option letters, hence no hidden lengths.
TAVIK_REFERENCE void tavik_reference_dger_(const int*, const int*, const double*, const double*,
                                           const int*, const double*, const int*, double*,
                                           const int*);
// The three lengths follow the order of the three option letters.
TAVIK_REFERENCE void tavik_reference_dtrmv_(const char*, const char*, const char*, const int*,
                                            const double*, const int*, double*, const int*,
                                            std::size_t, std::size_t, std::size_t);

TAVIK_REFERENCE void tavik_reference_dgemm_(const char*, const char*, const int*, const int*,
                                            const int*, const double*, const double*,
                                            const int*, const double*, const int*,
                                            const double*, double*, const int*, std::size_t,
                                            std::size_t);
// Four option letters bring four trailing lengths, after ldb.
TAVIK_REFERENCE void tavik_reference_dtrmm_(const char*, const char*, const char*, const char*,
                                            const int*, const int*, const double*,
                                            const double*, const int*, double*, const int*,
                                            std::size_t, std::size_t, std::size_t,
                                            std::size_t);
// The parameter types are identical to those of dtrmm, so the compiler cannot notice a call that
// names the wrong one of the two.
TAVIK_REFERENCE void tavik_reference_dtrsm_(const char*, const char*, const char*, const char*,
                                            const int*, const int*, const double*,
                                            const double*, const int*, double*, const int*,
                                            std::size_t, std::size_t, std::size_t,
                                            std::size_t);

TAVIK_REFERENCE double tavik_reference_dlamch_(const char*, std::size_t);
// Returns the sum of its arguments; being a separate call, it makes the compiler deliver that sum
// as a double.
TAVIK_REFERENCE double tavik_reference_dlamc3_(const double*, const double*);
// The name is a string of several characters, and Fortran strings have no terminator, so its
// hidden length is what tells the routine where it ends.
TAVIK_REFERENCE int tavik_reference_ilaenv_(const int*, const char*, const char*, const int*,
                                            const int*, const int*, const int*, std::size_t,
                                            std::size_t);
// Same parameter types as ilaenv, but the integers after the strings mean different things, so the
// two are not interchangeable.
TAVIK_REFERENCE int tavik_reference_iparmq_(const int*, const char*, const char*, const int*,
                                            const int*, const int*, const int*, std::size_t,
                                            std::size_t);
// The last two arguments are single precision; the address of a double does not convert to them.
TAVIK_REFERENCE int tavik_reference_ieeeck_(const int*, const float*, const float*);
// The result is a Fortran LOGICAL held in an int: test it against zero rather than comparing it
// with 1.
TAVIK_REFERENCE int tavik_reference_lsame_(const char*, const char*, std::size_t, std::size_t);
// A copy that finds a bad argument calls this and then returns. The standard version stops the
// program instead, so the definition must simply return to keep the host process running.
TAVIK_REFERENCE void tavik_reference_xerbla_(const char*, const int*, std::size_t);

#endif  // TAVIK_BOUNDARY_REFERENCE_ROUTINES_H
