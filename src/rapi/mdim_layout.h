// The dimension and array layout of an m-dimensional prepared fit, as the
// family's plain and many-field entry points read them.
#ifndef TAVIK_RAPI_MDIM_LAYOUT_H
#define TAVIK_RAPI_MDIM_LAYOUT_H

#include "mdim/blend.h"
#include "rapi/prepared_calls.h"

namespace tavik::mdim {

inline Index prepared_dim(SEXP prepared) {
  const int d = tavik::shared::int_scalar(tavik::shared::list_field(prepared, "n_dim"), "n_dim");
  if (d < 1 || d > kMaxGradientDim) Rf_error("unusable number of dimensions");
  return d;
}

inline shared::Layout layout_of(Index d) { return {d, d * (d + 3) / 2, true}; }

}  // namespace tavik::mdim

#endif  // TAVIK_RAPI_MDIM_LAYOUT_H
