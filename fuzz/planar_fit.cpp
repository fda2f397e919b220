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
  tavik_fuzz::FitCounts c =
      tavik_fuzz::read_fit_counts(in, {2, kMaxNodes, kMaxCells, kMaxEval, 5});
  // The fit rejects c.rejects counts before it touches an array, so such
  // counts may be passed beyond the allocated arrays as they are.
  if (c.refuses_eval) {
    // No f_eval holds 3 n_eval entries: shepq2g_ refuses before it fits.
    int st = -7;
    shepq2g_(&c.n_nodes, nullptr, nullptr, nullptr, &c.n_eval_asked, nullptr, nullptr, nullptr,
             &c.n_fit, &c.n_weight, &c.n_cell, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, &st);
    FUZZ_CHECK(st == 1);
  }

  const double scale = in.scale();
  Exact<double> x(c.nodes), y(c.nodes), f(c.nodes);
  for (std::int64_t m = 0; m < c.nodes; ++m) {
    x[m] = in.value(scale);
    y[m] = in.value(scale);
    f[m] = in.real(1.0);
  }
  Exact<double> x_eval(c.evals), y_eval(c.evals);
  for (std::int64_t i = 0; i < c.evals; ++i) {
    x_eval[i] = in.real(scale);
    y_eval[i] = in.real(scale);
  }

  Exact<int> cell_head(c.cells * c.cells), node_next(c.nodes);
  Exact<double> radius_sq(c.nodes), coef(5 * c.nodes);
  double x_min = 0, y_min = 0, cell_dx = 0, cell_dy = 0, radius_max = -7;
  int status = -7;
  qshep2_(&c.n_nodes, x.get(), y.get(), f.get(), &c.n_fit, &c.n_weight, &c.n_cell, cell_head.get(),
          node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &radius_max, radius_sq.get(),
          coef.get(), &status);
  FUZZ_CHECK(status >= 0 && status <= 3);
  if (c.rejects) FUZZ_CHECK(status == 1 && radius_max == -7);

  // Batch routines on their own arrays: same status, and on success the same
  // bits as the evaluators below.
  Exact<int> b_head(c.cells * c.cells), b_next(c.nodes);
  Exact<double> b_rsq(c.nodes), b_coef(5 * c.nodes);
  Exact<double> f_eval(c.evals, -7.0), g_eval(3 * c.evals, -7.0);
  double bx_min = 0, by_min = 0, bdx = 0, bdy = 0, b_rmax = 0;
  int b_status = -7;
  shepq2_(&c.n_nodes, x.get(), y.get(), f.get(), &c.n_eval, x_eval.get(), y_eval.get(),
          f_eval.get(), &c.n_fit, &c.n_weight, &c.n_cell, b_head.get(), b_next.get(), &bx_min,
          &by_min, &bdx, &bdy, &b_rmax, b_rsq.get(), b_coef.get(), &b_status);
  FUZZ_CHECK(b_status == status);
  int g_status = -7;
  shepq2g_(&c.n_nodes, x.get(), y.get(), f.get(), &c.n_eval, x_eval.get(), y_eval.get(),
           g_eval.get(), &c.n_fit, &c.n_weight, &c.n_cell, b_head.get(), b_next.get(), &bx_min,
           &by_min, &bdx, &bdy, &b_rmax, b_rsq.get(), b_coef.get(), &g_status);
  if (status != 0) {
    FUZZ_CHECK(g_status == status);
    FUZZ_CHECK(tavik_fuzz::untouched(f_eval, -7.0) && tavik_fuzz::untouched(g_eval, -7.0));
    return 0;
  }

  for (std::int64_t m = 0; m < c.nodes; ++m) {
    FUZZ_CHECK(node_next[m] >= 1 && node_next[m] <= c.n_nodes);
    // radius_max is the root of the largest squared radius.
    FUZZ_CHECK(std::sqrt(radius_sq[m]) <= radius_max);
  }
  int last_status = 0;
  for (std::int64_t i = 0; i < c.evals; ++i) {
    const double v = qs2val_(&x_eval[i], &y_eval[i], &c.n_nodes, x.get(), y.get(), f.get(),
                             &c.n_cell, cell_head.get(), node_next.get(), &x_min, &y_min,
                             &cell_dx, &cell_dy, &radius_max, radius_sq.get(), coef.get());
    FUZZ_CHECK(same_bits(v, f_eval[i]));
    double value = 0, gx = 0, gy = 0;
    int st = -7;
    qs2grd_(&x_eval[i], &y_eval[i], &c.n_nodes, x.get(), y.get(), f.get(), &c.n_cell,
            cell_head.get(), node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &radius_max,
            radius_sq.get(), coef.get(), &value, &gx, &gy, &st);
    FUZZ_CHECK(st == 0 || st == 2);
    FUZZ_CHECK(same_bits(value, g_eval[i]) && same_bits(gx, g_eval[c.evals + i]) &&
               same_bits(gy, g_eval[2 * c.evals + i]));
    last_status = st;
  }
  FUZZ_CHECK(g_status == last_status);

  // Points of every magnitude, and a radius_max that is not a number.
  const int n_more = in.byte() % 8;
  for (int i = 0; i < n_more; ++i) {
    const double u = in.real(scale), v = in.real(scale);
    double rmax = radius_max;
    if ((in.byte() & 15) == 0) rmax = in.real(1.0);
    (void)qs2val_(&u, &v, &c.n_nodes, x.get(), y.get(), f.get(), &c.n_cell, cell_head.get(),
                  node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &rmax, radius_sq.get(),
                  coef.get());
    double value = 0, gx = 0, gy = 0;
    int st = -7;
    qs2grd_(&u, &v, &c.n_nodes, x.get(), y.get(), f.get(), &c.n_cell, cell_head.get(),
            node_next.get(), &x_min, &y_min, &cell_dx, &cell_dy, &rmax, radius_sq.get(),
            coef.get(), &value, &gx, &gy, &st);
    FUZZ_CHECK(st >= 0 && st <= 2);
  }
  return 0;
}
