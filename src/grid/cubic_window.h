// The cubic weights of a prepared axis from a few levels around the point's
// interval, bit-identical to the solve over all levels.
//
// The slopes z = T^-1 c of one point come from a forward elimination, which
// is zero below the interval j and decays geometrically above it, and a
// backward substitution z(k) = zfwd(k) - l(k) z(k+1) from the last level
// down. Only the weights near j survive the cut-off, and they need z near j
// only; z there depends on the far levels through the backward substitution,
// whose steps shrink every difference. So the elimination is carried a
// window of levels beyond j, and the backward substitution is started at the
// window's end twice, from a lower and from an upper bound of the full
// solve's value there (from bounds prepared once per axis). Each step
// x -> fl(zfwd(k) - fl(l(k) x)) is monotone in x, so the full solve's value
// always lies between the two runs; once they give the same double, every
// start between them gives it, the full solve's included, and the values
// from there down are exact. Weights beyond the window are bounded the same
// way and shown to be cut to zero. When the two runs do not meet soon
// enough, the window doubles; a window that reaches the last level is the
// full solve itself.
#ifndef TAVIK_GRID_CUBIC_WINDOW_H
#define TAVIK_GRID_CUBIC_WINDOW_H

#include "boundary/conventions.h"
#include "grid/axis_weights.h"
#include "grid/slope_weights.h"

namespace tavik::grid {

// Fills the window bounds of a prepared cubic axis (n >= 3) and sets
// window_ready when they hold.
void prepare_cubic_window(Axis& axis);

// Scratch of one point: the elimination, the solve, the bounds and the
// weights, n doubles each (1-based levels).
struct WindowBuffers {
  Real* f;
  Real* z;
  Real* bound;
  Real* weights;
};

// The weights of the point in interval j (1-based) with Hermite part `part`,
// into buffers.weights (positions lo..hi, all others exactly zero). False
// when the axis has no window bounds.
bool cubic_window_weights(Axis& axis, const WindowBuffers& buffers, Index j,
                          const HermitePart& part, Index* lo, Index* hi);

// The same for up to window_group points at once, each with its own
// buffers, from the first window only; done[p] is false for a point that
// needs a longer window (or an axis without bounds).
constexpr int window_group = 4;
void cubic_window_group(Axis& axis, int count, const Index* j, const HermitePart* part,
                        const WindowBuffers* buffers, Index* lo, Index* hi, bool* done);

}  // namespace tavik::grid

#endif  // TAVIK_GRID_CUBIC_WINDOW_H
