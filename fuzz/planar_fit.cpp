// Fuzz harness: planar fit (qshep2_), evaluation (qs2val_, qs2grd_) and the
// batch entry points (shepq2_, shepq2g_).
//
// Input: counts, node coordinates and values, then evaluation points. Every
// array has exactly the length the call implies. A successful fit leaves no
// marks; the batch routines then give the same bits as the single-point
// evaluators at every point, and a failed fit leaves f_eval untouched.
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "planar/registration.h"

using tavik_fuzz::Exact;
using tavik_fuzz::same_bits;

namespace {
constexpr int kMaxNodes = 200;
constexpr int kMaxCells = 12;
constexpr int kMaxEval = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  int n_nodes = in.count(-1, kMaxNodes);
  int n_fit = in.count(3, 42);
  int n_weight = in.count(-1, 42);
  int n_cell = in.count(-1, kMaxCells);
  int n_eval = in.count(-1, kMaxEval);
  // The fit rejects these before it touches an array, so counts beyond the
  // allocated arrays may be passed as they are.
  const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(n_nodes) - 1, 40);
  const bool rejects = n_fit < 5 || n_weight < 1 || (n_fit > n_weight ? n_fit : n_weight) > limit ||
                       n_cell < 1 || tavik_fuzz::beyond_arrays(n_cell, n_cell) ||
                       tavik_fuzz::beyond_arrays(5, n_nodes);
  // No f_eval holds 3 n_eval entries: shepq2g_ refuses before it fits.
  const bool rejects_eval = tavik_fuzz::beyond_arrays(3, n_eval);
  if (!rejects) {
    if (n_nodes > kMaxNodes) n_nodes = kMaxNodes;
    if (n_cell > kMaxCells) n_cell = kMaxCells;
  }
  if (n_eval > kMaxEval && !rejects) {
    if (rejects_eval) {
      int st = -7;
      shepq2g_(&n_nodes, nullptr, nullptr, nullptr, &n_eval, nullptr, nullptr, nullptr, &n_fit,
               &n_weight, &n_cell, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, &st);
      FUZZ_CHECK(st == 1);
    }
    n_eval = kMaxEval;
  }
  const std::int64_t nodes = (n_nodes >= 0 && n_nodes <= kMaxNodes) ? n_nodes : 0;
  const std::int64_t cells = (n_cell >= 1 && n_cell <= kMaxCells) ? n_cell : 0;
  const std::int64_t evals = (n_eval >= 0 && n_eval <= kMaxEval) ? n_eval : 0;

  const double scale = in.scale();
  Exact<double> x(nodes), y(nodes), f(nodes);
  for (std::int64_t m = 0; m < nodes; ++m) {
    x[m] = in.value(scale);
    y[m] = in.value(scale);
    f[m] = in.real(1.0);
  }
  Exact<double> x_eval(evals), y_eval(evals);
  for (std::int64_t i = 0; i < evals; ++i) {
    x_eval[i] = in.real(scale);
    y_eval[i] = in.real(scale);
  }

  Exact<int> cell_head(cells * cells), node_next(nodes);
  Exact<double> radius_sq(nodes), coef(5 * nodes);
  double x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0, radius_max = -7;
  int status = -7;
  qshep2_(&n_nodes, x.get(), y.get(), f.get(), &n_fit, &n_weight, &n_cell, cell_head.get(),
          node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &radius_max, radius_sq.get(),
          coef.get(), &status);
  FUZZ_CHECK(status >= 0 && status <= 3);
  if (rejects) FUZZ_CHECK(status == 1 && radius_max == -7);

  // Batch routines on their own arrays: same status, and on success the same
  // bits as the evaluators below.
  Exact<int> b_head(cells * cells), b_next(nodes);
  Exact<double> b_rsq(nodes), b_coef(5 * nodes), f_eval(evals, -7.0), g_eval(3 * evals, -7.0);
  double bx_min = 0, by_min = 0, bdx = 0, bdy = 0, b_rmax = 0;
  int b_status = -7;
  shepq2_(&n_nodes, x.get(), y.get(), f.get(), &n_eval, x_eval.get(), y_eval.get(), f_eval.get(),
          &n_fit, &n_weight, &n_cell, b_head.get(), b_next.get(), &bx_min, &by_min, &bdx, &bdy,
          &b_rmax, b_rsq.get(), b_coef.get(), &b_status);
  FUZZ_CHECK(b_status == status);
  int g_status = -7;
  shepq2g_(&n_nodes, x.get(), y.get(), f.get(), &n_eval, x_eval.get(), y_eval.get(),
           g_eval.get(), &n_fit, &n_weight, &n_cell, b_head.get(), b_next.get(), &bx_min,
           &by_min, &bdx, &bdy, &b_rmax, b_rsq.get(), b_coef.get(), &g_status);
  if (status != 0) {
    FUZZ_CHECK(g_status == status);
    for (std::int64_t i = 0; i < evals; ++i) FUZZ_CHECK(f_eval[i] == -7.0);
    for (std::int64_t i = 0; i < 3 * evals; ++i) FUZZ_CHECK(g_eval[i] == -7.0);
    return 0;
  }

  for (std::int64_t m = 0; m < nodes; ++m) {
    FUZZ_CHECK(node_next[m] >= 1 && node_next[m] <= n_nodes);
    // radius_max is the root of the largest squared radius.
    FUZZ_CHECK(std::sqrt(radius_sq[m]) <= radius_max);
  }
  int last_status = 0;
  for (std::int64_t i = 0; i < evals; ++i) {
    const double v = qs2val_(&x_eval[i], &y_eval[i], &n_nodes, x.get(), y.get(), f.get(),
                             &n_cell, cell_head.get(), node_next.get(), &x_min, &y_min,
                             &cell_dx, &cell_dy, &radius_max, radius_sq.get(), coef.get());
    FUZZ_CHECK(same_bits(v, f_eval[i]));
    double value = 0, gx = 0, gy = 0;
    int st = -7;
    qs2grd_(&x_eval[i], &y_eval[i], &n_nodes, x.get(), y.get(), f.get(), &n_cell,
            cell_head.get(), node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &radius_max,
            radius_sq.get(), coef.get(), &value, &gx, &gy, &st);
    FUZZ_CHECK(st == 0 || st == 2);
    FUZZ_CHECK(same_bits(value, g_eval[i]) && same_bits(gx, g_eval[evals + i]) &&
               same_bits(gy, g_eval[2 * evals + i]));
    last_status = st;
  }
  FUZZ_CHECK(g_status == last_status);

  // Points of every magnitude, and a radius_max that is not a number.
  const int n_more = in.byte() % 8;
  for (int i = 0; i < n_more; ++i) {
    const double u = in.real(scale), v = in.real(scale);
    double rmax = radius_max;
    if ((in.byte() & 15) == 0) rmax = in.real(1.0);
    (void)qs2val_(&u, &v, &n_nodes, x.get(), y.get(), f.get(), &n_cell, cell_head.get(),
                  node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &rmax, radius_sq.get(),
                  coef.get());
    double value = 0, gx = 0, gy = 0;
    int st = -7;
    qs2grd_(&u, &v, &n_nodes, x.get(), y.get(), f.get(), &n_cell, cell_head.get(),
            node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &rmax, radius_sq.get(),
            coef.get(), &value, &gx, &gy, &st);
    FUZZ_CHECK(st >= 0 && st <= 2);
  }
  return 0;
}
