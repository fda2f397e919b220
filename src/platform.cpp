// What the library assumes of the platform, checked when it is compiled:
// R's integer is a 32-bit two's-complement int and its real an IEEE 754
// double, so the caller's arrays can be read in place through int* and
// double*. A platform that breaks one of these fails to build instead of
// misreading memory. (It sits at the top of src/, where R CMD check looks
// for a source file.)
#include <R.h>
#include <Rinternals.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <type_traits>

static_assert(CHAR_BIT == 8, "bytes must have 8 bits");
static_assert(sizeof(int) == 4 && std::is_same<std::int32_t, int>::value,
              "R integers must be 32-bit ints");
static_assert(INT_MIN == -INT_MAX - 1, "integers must be two's complement");
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559,
              "R reals must be IEEE 754 doubles");
static_assert(std::numeric_limits<float>::is_iec559,
              "single-precision constants must be IEEE 754 singles");
static_assert(sizeof(R_xlen_t) == 8, "R vector lengths must be 64-bit");
