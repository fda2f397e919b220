// One-dimensional weights, second-derivative form. For the natural spline the
// second derivatives M(2..n-1) solve the tridiagonal system
//   h(k-1)/6 M(k-1) + (h(k-1) + h(k))/3 M(k) + h(k)/6 M(k+1)
//     = (y(k+1) - y(k))/h(k) - (y(k) - y(k-1))/h(k-1),   M(1) = M(n) = 0,
// solved for all n unit data vectors at once: column i of S starts as the
// right-hand side for the data that is 1 at level i and ends as its M. The
// weights then follow from
//   y(x) = a y(j) + c y(j+1) + ((a^3 - a) M(j) + (c^3 - c) M(j+1)) h^2 / 6
// and its first and second derivatives.
//
// Layout: lev, weights of length n; scratch S (n x n, column-major) then P
// (2 x (n - 2), column-major), one heap block.
#include "grid/spline_weights.h"

#include <cstdint>
#include <cstdlib>

#include "boundary/export.h"
#include "grid/levels.h"

namespace tavik::grid {

namespace {

void* malloc_bytes(std::size_t bytes) { return std::malloc(bytes); }
void free_block(void* block) { std::free(block); }

// Hands a heap block back on every way out of the scope that took it.
class ScratchBlock {
 public:
  ScratchBlock(const ScratchHeap& heap, std::size_t bytes)
      : heap_(heap), block_(bytes > 0 ? heap.acquire(bytes) : nullptr) {}
  ~ScratchBlock() {
    if (block_ != nullptr) heap_.release(block_);
  }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  Real* data() const { return static_cast<Real*>(block_); }

 private:
  const ScratchHeap& heap_;
  void* block_;
};

// Fills S with the right-hand sides and P with the system, then solves in
// place so that S(k, i) is M(k) for the unit data at level i.
void solve_second_derivatives(Vec1<const Real> lev, Index n, ColMajor1<Real> S, ColMajor1<Real> P) {
  for (Index i = 1; i <= n; ++i) {
    Real* col = S.column(i);
    for (Index k = 0; k < n; ++k) col[k] = 0.0;
  }
  for (Index k = 2; k <= n - 1; ++k) {
    P(1, k - 1) = spline_diagonal(lev, k);
    P(2, k - 1) = spline_offdiagonal(lev, k);
    const SplineRhs rhs = spline_rhs(lev, k);
    S(k, k - 1) = rhs.left;
    S(k, k) = rhs.centre;
    S(k, k + 1) = rhs.right;
  }

  Real u = P(1, 1);
  for (Index i = 1; i <= n; ++i) S(2, i) = S(2, i) / u;
  for (Index k = 3; k <= n - 1; ++k) {
    const Real v = P(2, k - 2);
    const Real q = v / u;
    P(2, k - 2) = q;
    u = P(1, k - 1) - v * q;
    for (Index i = 1; i <= n; ++i) S(k, i) = (S(k, i) - v * S(k - 1, i)) / u;
  }
  for (Index k = n - 2; k >= 2; --k) {
    const Real q = P(2, k - 1);
    for (Index i = 1; i <= n; ++i) S(k, i) = S(k, i) - q * S(k + 1, i);
  }
}

}  // namespace

SplineRhs spline_rhs(Vec1<const Real> lev, Index k) {
  const Real hl = spline_width(lev, k - 1);
  const Real hr = spline_width(lev, k);
  return SplineRhs{1.0 / hl, -1.0 / hr - 1.0 / hl, 1.0 / hr};
}

void natural_weights_from_rows(Index n, Vec1<const Real> lev, Index j, Real x_eval, Int deriv,
                               const Real* row_j, const Real* row_j1, Index stride,
                               Vec1<Real> weights) {
  const Real h = spline_width(lev, j);
  const Real a = (lev(j + 1) - x_eval) / h;
  const Real c = (x_eval - lev(j)) / h;
  if (deriv == 0) {
    for (Index i = 1; i <= n; ++i) {
      const Real sj = row_j[(i - 1) * stride];
      const Real sj1 = row_j1[(i - 1) * stride];
      weights(i) = h * (h * ((a * a - 1.0) * (a * sj) + (c * c - 1.0) * (c * sj1))) / 6.0;
    }
    weights(j) = weights(j) + a;
    weights(j + 1) = weights(j + 1) + c;
  } else if (deriv == 1) {
    for (Index i = 1; i <= n; ++i) {
      const Real sj = row_j[(i - 1) * stride];
      const Real sj1 = row_j1[(i - 1) * stride];
      weights(i) = h * ((1.0 - 3.0 * (a * a)) * sj + (3.0 * (c * c) - 1.0) * sj1) / 6.0;
    }
    weights(j) = weights(j) - 1.0 / h;
    weights(j + 1) = weights(j + 1) + 1.0 / h;
  } else if (deriv == 2) {
    for (Index i = 1; i <= n; ++i) {
      weights(i) = a * row_j[(i - 1) * stride] + c * row_j1[(i - 1) * stride];
    }
  }
}

ScratchHeap process_heap() { return ScratchHeap{&malloc_bytes, &free_block}; }

std::size_t spline_scratch_bytes(Index n) {
  if (n < 3) return 0;
  // n <= 2^31 - 1, so n * n + 2 (n - 2) fits in 63 bits.
  const Index count = n * n + 2 * (n - 2);
  constexpr Index max_count = PTRDIFF_MAX / static_cast<Index>(sizeof(Real));
  if (count > max_count) return 0;
  return static_cast<std::size_t>(count) * sizeof(Real);
}

void spline_weights(Int method, Int n_lev, const Real* lev_data, Real x_eval, Int deriv,
                    Real* weights_data, const ScratchHeap& heap) {
  const Index n = n_lev;
  const bool cubic = method > 0;
  if (n < (cubic ? 3 : 2)) return;
  const Vec1<const Real> lev(lev_data);
  const Vec1<Real> weights(weights_data);
  const Index j = find_interval(n, lev, x_eval);

  // The spline is solved only for a point inside the levels and a supported
  // derivative; only then is scratch taken. Without it nothing is written.
  const bool solve = cubic && j != 0 && deriv >= 0 && deriv <= 2;
  const std::size_t bytes = solve ? spline_scratch_bytes(n) : 0;
  if (solve && bytes == 0) return;
  const ScratchBlock scratch(heap, bytes);
  if (solve && scratch.data() == nullptr) return;

  for (Index i = 1; i <= n; ++i) weights(i) = 0.0;
  if (j == 0) return;
  if (!cubic) {
    linear_interval_weights(lev, j, x_eval, deriv, &weights(j), &weights(j + 1));
    return;
  }
  if (!solve) return;

  const ColMajor1<Real> S(scratch.data(), n);
  const ColMajor1<Real> P(scratch.data() + n * n, 2);
  solve_second_derivatives(lev, n, S, P);
  natural_weights_from_rows(n, lev, j, x_eval, deriv, &S(j, 1), &S(j + 1, 1), n, weights);
}

}  // namespace tavik::grid

TAVIK_EXPORT void splinterp_(const int* method, const int* n_lev, const double* lev,
                             const double* x_eval, const int* deriv, double* weights) {
  tavik::grid::spline_weights(*method, *n_lev, lev, *x_eval, *deriv, weights,
                              tavik::grid::process_heap());
}
