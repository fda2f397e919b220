// The crowded cells' finer grids of a planar fit chunk (planar/crowded.h).
#ifndef TAVIK_RAPI_PLANAR_CROWDED_H
#define TAVIK_RAPI_PLANAR_CROWDED_H

#include <optional>

#include "planar/crowded.h"
#include "rapi/prepared_calls.h"

namespace tavik::planar {

// The finer grids for a chunk of the fit `fit` of the list `prepared`: the
// ones kept with its search grid for all its chunks when chunk_grid() will
// search that grid (made there at the first chunk, so each crowded cell's
// is built once while the chunks go through the nodes in order); else the
// chunk's own, made in `own`.
CrowdedCells& chunk_crowded_cells(SEXP prepared, const shared::PreparedFit& fit,
                                  const GridFrame& frame, std::optional<CrowdedCells>& own);

}  // namespace tavik::planar

#endif  // TAVIK_RAPI_PLANAR_CROWDED_H
