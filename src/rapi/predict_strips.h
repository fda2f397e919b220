// Private .Call entry point that cuts the points of a prediction into
// strips, each with the nodes of the prepared fit that reach it, for the
// R layer's predictions on the workers of a future plan; registered with R,
// not part of the library's export table.
#ifndef TAVIK_RAPI_PREDICT_STRIPS_H
#define TAVIK_RAPI_PREDICT_STRIPS_H

#include <Rinternals.h>

extern "C" {
SEXP tavik_predict_strips(SEXP prepared, SEXP points, SEXP strip, SEXP n_strips,
                          SEXP node_major);
}

#define TAVIK_STRIPS_PRIVATE_CALL_ROUTINES(X) X(tavik_predict_strips, 5)

#endif  // TAVIK_RAPI_PREDICT_STRIPS_H
