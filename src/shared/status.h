// Status codes, the same in every scattered-data family: what the grid
// builders, the fits and the gradient evaluators report through `status`.
//
// Where a family gives a code a wider meaning, it says so here: the
// m-dimensional fit also answers kFitDuplicate when its search runs out of
// neighbours, and only its batch routine reports kFitNoMemory.
#ifndef TAVIK_SHARED_STATUS_H
#define TAVIK_SHARED_STATUS_H

#include "boundary/conventions.h"

namespace tavik {

// store2_, store3_, storem_.
enum StoreStatus : Int {
  kStoreOk = 0,
  kStoreBadCount = 1,   // counts out of range
  kStoreDegenerate = 2  // a zero or non-finite extent
};

// qshep2_, qshep3_, qshepm_ and the batch routines.
enum FitStatus : Int {
  kFitOk = 0,
  kFitBadArgument = 1,     // counts out of range, or a non-finite data value
  kFitDuplicate = 2,       // two nodes share their coordinates
  kFitIllConditioned = 3,  // zero or non-finite extent, or a singular system
  kFitNoMemory = 4         // shepqm_: its point buffer could not be obtained
};

// qs2grd_, qs3grd_.
enum EvalStatus : Int {
  kEvalOk = 0,
  kEvalInvalid = 1,   // unusable counts or grid
  kEvalUncovered = 2  // no radius of influence covers the point
};

}  // namespace tavik

#endif  // TAVIK_SHARED_STATUS_H
