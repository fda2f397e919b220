// Fuzz harness: trivariate fit (qshep3_), evaluation (qs3val_, qs3grd_) and
// the batch entry points (shepq3_, shepq3g_).
//
// Every array has exactly the length the call implies. A successful fit
// leaves no marks; the batch routines then give the same bits as the
// single-point evaluators, and a failed fit leaves f_eval untouched.
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "trivariate/registration.h"

using tavik_fuzz::Exact;
using tavik_fuzz::same_bits;

namespace {
constexpr int kMaxNodes = 200;
constexpr int kMaxCells = 6;
constexpr int kMaxEval = 12;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  tavik_fuzz::FitCounts c =
      tavik_fuzz::read_fit_counts(in, {3, kMaxNodes, kMaxCells, kMaxEval, 9});
  if (c.refuses_eval) {
    // No f_eval holds 4 n_eval entries: shepq3g_ refuses before it fits.
    int st = -7;
    // Every array is passed as null, so a refusal that touched one of them would crash here
    // instead of passing. The count is n_eval_asked, not the n_eval that the later calls use with
    // real arrays.
    shepq3g_(&c.n_nodes, nullptr, nullptr, nullptr, nullptr, &c.n_eval_asked, nullptr, nullptr,
             nullptr, nullptr, &c.n_fit, &c.n_weight, &c.n_cell, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, &st);
    FUZZ_CHECK(st == 1);
  }

  const double scale = in.scale();
  Exact<double> x(c.nodes), y(c.nodes), z(c.nodes), f(c.nodes);
  for (std::int64_t m = 0; m < c.nodes; ++m) {
    x[m] = in.value(scale);
    y[m] = in.value(scale);
    z[m] = in.value(scale);
    f[m] = in.real(1.0);
  }
  Exact<double> xe(c.evals), ye(c.evals), ze(c.evals);
  for (std::int64_t i = 0; i < c.evals; ++i) {
    xe[i] = in.real(scale);
    ye[i] = in.real(scale);
    ze[i] = in.real(scale);
  }

  Exact<int> cell_head(c.cells * c.cells * c.cells), node_next(c.nodes);
  Exact<double> grid_min(3), cell_size(3), radius_sq(c.nodes), coef(9 * c.nodes);
  // The value -7 is outside the accepted statuses 0 to 3, so a call that never sets its status
  // fails the check below. In radius_max it shows whether a rejected call wrote its output.
  double radius_max = -7;
  int status = -7;
  qshep3_(&c.n_nodes, x.get(), y.get(), z.get(), f.get(), &c.n_fit, &c.n_weight, &c.n_cell,
          cell_head.get(), node_next.get(), grid_min.get(), cell_size.get(), &radius_max,
          radius_sq.get(), coef.get(), &status);
  FUZZ_CHECK(status >= 0 && status <= 3);
  // Counts known to be bad must give status 1 exactly, and before radius_max is written.
  if (c.rejects) FUZZ_CHECK(status == 1 && radius_max == -7);

  // The batch routines get fit arrays of their own. The results of qshep3_ stay intact for the
  // single-point evaluators below, which are compared with a fit made separately from the same
  // data.
  Exact<int> b_head(c.cells * c.cells * c.cells), b_next(c.nodes);
  Exact<double> b_min(3), b_size(3), b_rsq(c.nodes), b_coef(9 * c.nodes);
  // Both outputs start at -7, the value that untouched() looks for after a failed fit. g_eval
  // holds four blocks of c.evals entries: the values, then the x, y and z derivatives.
  Exact<double> f_eval(c.evals, -7.0), g_eval(4 * c.evals, -7.0);
  double b_rmax = 0;
  int b_status = -7, g_status = -7;
  shepq3_(&c.n_nodes, x.get(), y.get(), z.get(), f.get(), &c.n_eval, xe.get(), ye.get(), ze.get(),
          f_eval.get(), &c.n_fit, &c.n_weight, &c.n_cell, b_head.get(), b_next.get(), b_min.get(),
          b_size.get(), &b_rmax, b_rsq.get(), b_coef.get(), &b_status);
  FUZZ_CHECK(b_status == status);
  shepq3g_(&c.n_nodes, x.get(), y.get(), z.get(), f.get(), &c.n_eval, xe.get(), ye.get(), ze.get(),
           g_eval.get(), &c.n_fit, &c.n_weight, &c.n_cell, b_head.get(), b_next.get(), b_min.get(),
           b_size.get(), &b_rmax, b_rsq.get(), b_coef.get(), &g_status);
  // After a failed fit the batch routines must report the same status and write no results. The
  // return also keeps the evaluators below from running on a fit that does not exist.
  if (status != 0) {
    FUZZ_CHECK(g_status == status);
    FUZZ_CHECK(tavik_fuzz::untouched(f_eval, -7.0) && tavik_fuzz::untouched(g_eval, -7.0));
    return 0;
  }

  // Links are 1-based node numbers and a search marks a node by negating its link, so a mark left
  // by the fit would show up here as a value below 1.
  for (std::int64_t m = 0; m < c.nodes; ++m)
    FUZZ_CHECK(node_next[m] >= 1 && node_next[m] <= c.n_nodes);
  // Starts at 0 so that, with no evaluation points, the check after the loop expects shepq3g_ to
  // report 0.
  int last_status = 0;
  for (std::int64_t i = 0; i < c.evals; ++i) {
    const double v = qs3val_(&xe[i], &ye[i], &ze[i], &c.n_nodes, x.get(), y.get(), z.get(),
                             f.get(), &c.n_cell, cell_head.get(), node_next.get(), grid_min.get(),
                             cell_size.get(), &radius_max, radius_sq.get(), coef.get());
    FUZZ_CHECK(same_bits(v, f_eval[i]));
    double value = 0, gx = 0, gy = 0, gz = 0;
    int st = -7;
    qs3grd_(&xe[i], &ye[i], &ze[i], &c.n_nodes, x.get(), y.get(), z.get(), f.get(), &c.n_cell,
            cell_head.get(), node_next.get(), grid_min.get(), cell_size.get(), &radius_max,
            radius_sq.get(), coef.get(), &value, &gx, &gy, &gz, &st);
    FUZZ_CHECK(st == 0 || st == 2);
    // The blocks are c.evals apart: with 5 points, point 2 has its value at index 2 and its
    // derivatives at 7, 12 and 17.
    FUZZ_CHECK(same_bits(value, g_eval[i]) && same_bits(gx, g_eval[c.evals + i]) &&
               same_bits(gy, g_eval[2 * c.evals + i]) && same_bits(gz, g_eval[3 * c.evals + i]));
    // Overwritten at each point, not accumulated: point statuses 2 then 0 leave 0, and that is
    // what shepq3g_ must return.
    last_status = st;
  }
  FUZZ_CHECK(g_status == last_status);

  // Zero to seven further points have no batch result to compare with. They exercise the
  // evaluators for memory errors and for the range of the status.
  const int n_more = in.byte() % 8;
  for (int i = 0; i < n_more; ++i) {
    const double u = in.real(scale), v = in.real(scale), w = in.real(scale);
    double rmax = radius_max;
    // One byte value in sixteen swaps in an arbitrary radius that need not match the fit. It goes
    // into a copy, so radius_max keeps the fitted value for the next round.
    if ((in.byte() & 15) == 0) rmax = in.real(1.0);
    (void)qs3val_(&u, &v, &w, &c.n_nodes, x.get(), y.get(), z.get(), f.get(), &c.n_cell,
                  cell_head.get(), node_next.get(), grid_min.get(), cell_size.get(), &rmax,
                  radius_sq.get(), coef.get());
    double value = 0, gx = 0, gy = 0, gz = 0;
    int st = -7;
    qs3grd_(&u, &v, &w, &c.n_nodes, x.get(), y.get(), z.get(), f.get(), &c.n_cell, cell_head.get(),
            node_next.get(), grid_min.get(), cell_size.get(), &rmax, radius_sq.get(), coef.get(),
            &value, &gx, &gy, &gz, &st);
    // Status 1 is accepted here, unlike in the loop above, because rmax may no longer be the one
    // the fit produced.
    FUZZ_CHECK(st >= 0 && st <= 2);
  }
  return 0;
}
