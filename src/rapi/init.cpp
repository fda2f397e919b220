// R's entry point for the package: registers every numerical routine as a
// .C routine with its argument types (so R rejects a wrong storage type
// instead of passing misread memory) and the grid drivers as .Call routines,
// followed by the private .Call routines of the R layer's prepared
// interpolant (hidden from the ELF export table like everything else).
// The rows come from each family's registration.h, so a row cannot drift
// from the routine it names.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "boundary/export.h"
#include "grid/registration.h"
#include "rapi/mdim_prepared.h"
#include "mdim/registration.h"
#include "rapi/node_checks_calls.h"
#include "rapi/planar_prepared.h"
#include "rapi/predict_strips.h"
#include "planar/registration.h"
#include "rapi/fields_routines.h"
#include "rapi/trivariate_prepared.h"
#include "trivariate/registration.h"

namespace {

// Any function pointer converts to DL_FUNC through void (*)(void), the one
// function type compilers accept as a generic pointer.
template <class F>
DL_FUNC as_dl_func(F* fun) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(fun));
}

#define TAVIK_C_TYPES(name, ...) const R_NativePrimitiveArgType name##_types[] = {__VA_ARGS__};
TAVIK_PLANAR_C_ROUTINES(TAVIK_C_TYPES)
TAVIK_TRIVARIATE_C_ROUTINES(TAVIK_C_TYPES)
TAVIK_MDIM_C_ROUTINES(TAVIK_C_TYPES)
TAVIK_GRID_C_ROUTINES(TAVIK_C_TYPES)
#undef TAVIK_C_TYPES

#define TAVIK_C_ROW(name, ...)                                                          \
  {#name, as_dl_func(&name),                                                            \
   static_cast<int>(sizeof(name##_types) / sizeof(name##_types[0])),                    \
   const_cast<R_NativePrimitiveArgType*>(name##_types)},
#define TAVIK_CALL_ROW(name, n_args) {#name, as_dl_func(&name), n_args},

const R_CMethodDef c_routines[] = {
    TAVIK_PLANAR_C_ROUTINES(TAVIK_C_ROW)
    TAVIK_TRIVARIATE_C_ROUTINES(TAVIK_C_ROW)
    TAVIK_MDIM_C_ROUTINES(TAVIK_C_ROW)
    TAVIK_GRID_C_ROUTINES(TAVIK_C_ROW)
    {nullptr, nullptr, 0, nullptr}};

const R_CallMethodDef call_routines[] = {
    TAVIK_PLANAR_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_TRIVARIATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_MDIM_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_GRID_CALL_ROUTINES(TAVIK_CALL_ROW)
    // The package's own plumbing for its R functions, not in the export table.
    TAVIK_GRID_PRIVATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_PLANAR_PRIVATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_TRIVARIATE_PRIVATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_MDIM_PRIVATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_SHARED_PRIVATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_STRIPS_PRIVATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    TAVIK_FIELDS_PRIVATE_CALL_ROUTINES(TAVIK_CALL_ROW)
    {nullptr, nullptr, 0}};

#undef TAVIK_C_ROW
#undef TAVIK_CALL_ROW

}  // namespace

TAVIK_EXPORT void R_init_tavik(DllInfo* dll) {
  R_registerRoutines(dll, c_routines, call_routines, nullptr, nullptr);
  // Only registered routines are reachable from R, and they stay reachable
  // by their names as strings (.C("qshep2_", ..., PACKAGE = "tavik")).
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, FALSE);
}
