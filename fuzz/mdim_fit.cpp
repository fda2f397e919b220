// Fuzz harness: m-dimensional fit (qshepm_), evaluation (qsmval_) and the
// batch entry point (shepqm_).
//
// Every array has exactly the length the call implies: work_rows row_len^2
// reals, search_work 5 n_dim for the fit and 3 n_dim for an evaluation.
// row_len is sometimes wrong and the counts sometimes extreme, where the fit
// must refuse them (run with allocator_may_return_null=1: the batch entry
// point then asks the heap for more than it has). A successful fit leaves no marks; shepqm_ then gives the
// same bits as qsmval_ at every point, and a failed fit leaves f_eval
// untouched.
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "mdim/registration.h"

using tavik_fuzz::Exact;
using tavik_fuzz::same_bits;

namespace {
constexpr int kMaxNodes = 160;
constexpr int kMaxEval = 10;
constexpr std::int64_t kMaxHeads = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  int n_dim = in.count(-1, 4);
  int n_nodes = in.count(-1, kMaxNodes);
  int n_cell = in.count(-1, 6);
  const std::int64_t m = n_dim;
  const std::int64_t true_row_len = (m + 1) * (m + 2) / 2;
  int row_len = static_cast<int>(true_row_len > 2147483647 ? 2147483647 : true_row_len);
  if ((in.byte() & 15) == 0) row_len = in.count(-1, 20);
  const std::int64_t nq = true_row_len - 1;
  int n_fit = in.count(static_cast<int>(nq > 3 ? nq - 2 : 1), static_cast<int>(nq + 8));
  int n_weight = in.count(-1, static_cast<int>(nq + 8));
  int n_eval = in.count(-1, kMaxEval);
  const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(n_nodes) - 1, 100);
  const bool rejects = n_dim < 1 || row_len != true_row_len || n_fit < nq ||
                       (n_fit > n_weight ? n_fit : n_weight) > limit || n_weight < 1 ||
                       n_cell < 1 || tavik_fuzz::cell_heads(n_dim, n_cell) < 0 ||
                       tavik_fuzz::beyond_arrays(n_dim, n_nodes) ||
                       tavik_fuzz::beyond_arrays(nq, n_nodes);
  if (!rejects) {
    if (n_dim > 4) n_dim = 4;
    if (n_nodes > kMaxNodes) n_nodes = kMaxNodes;
    n_cell = tavik_fuzz::small_search_cells(n_dim, n_cell, kMaxHeads);
    if (tavik_fuzz::beyond_arrays(n_dim, n_eval)) {
      // No x_eval holds n_dim x n_eval reals: refused before the fit.
      int st = -7;
      double rmax = -7;
      shepqm_(&n_dim, &n_nodes, nullptr, nullptr, &n_eval, nullptr, nullptr, &n_fit, &n_weight,
              &n_cell, &rmax, &st, &row_len, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);
      FUZZ_CHECK(st == 1 && rmax == -7);
    }
    if (n_eval > kMaxEval) n_eval = kMaxEval;
  }
  // shepqm_ asks the heap for n_eval x n_dim reals before it fits (and a
  // sanitizer writes shadow memory for all of it): large requests are kept
  // to 2^20 reals, beyond which only an exhausted heap is new.
  // Beyond 2^31 - 1 reals no x_eval exists, and shepqm_ refuses before it
  // allocates: such counts are passed on.
  if (!tavik_fuzz::beyond_arrays(n_dim, n_eval) && n_eval > 0 && n_dim > 0 &&
      static_cast<std::int64_t>(n_eval) * n_dim > (1 << 20)) {
    n_eval = (1 << 20) / n_dim;
  }
  const std::int64_t dims = (n_dim >= 1 && n_dim <= 4) ? n_dim : 0;
  const std::int64_t nodes = (n_nodes >= 0 && n_nodes <= kMaxNodes) ? n_nodes : 0;
  const std::int64_t h = tavik_fuzz::cell_heads(n_dim, n_cell);
  const std::int64_t n_heads = (h >= 1 && h <= kMaxHeads) ? h : 0;
  const std::int64_t evals = (n_eval >= 0 && n_eval <= kMaxEval) ? n_eval : 0;
  const std::int64_t rl = (row_len >= 1 && row_len <= 20) ? row_len : 0;
  const std::int64_t ncoef = (dims > 0) ? nq : 0;

  const double scale = in.scale();
  Exact<double> x(dims * nodes), f(nodes), x_eval(dims * evals);
  for (std::int64_t i = 0; i < dims * nodes; ++i) x[i] = in.value(scale);
  for (std::int64_t k = 0; k < nodes; ++k) f[k] = in.real(1.0);
  for (std::int64_t i = 0; i < dims * evals; ++i) x_eval[i] = in.real(scale);

  Exact<double> coef(nodes * ncoef), cell_size(dims), grid_min(dims), radius_sq(nodes);
  Exact<int> cell_head(n_heads), node_next(nodes);
  Exact<double> work_rows(rl * rl), search_work(5 * dims);
  double radius_max = -7;
  int status = -7;
  qshepm_(&n_dim, &n_nodes, x.get(), f.get(), &n_fit, &n_weight, &n_cell, &radius_max, &status,
          &row_len, coef.get(), cell_size.get(), grid_min.get(), radius_sq.get(),
          cell_head.get(), node_next.get(), work_rows.get(), search_work.get());
  FUZZ_CHECK(status >= 0 && status <= 3);
  if (rejects) FUZZ_CHECK(status == 1 && radius_max == -7);

  Exact<double> b_coef(nodes * ncoef), b_size(dims), b_min(dims), b_rsq(nodes);
  Exact<int> b_head(n_heads), b_next(nodes);
  Exact<double> b_work(rl * rl), b_search(5 * dims), f_eval(evals, -7.0);
  double b_rmax = 0;
  int b_status = -7, b_row_len = row_len;
  shepqm_(&n_dim, &n_nodes, x.get(), f.get(), &n_eval, x_eval.get(), f_eval.get(), &n_fit,
          &n_weight, &n_cell, &b_rmax, &b_status, &b_row_len, b_coef.get(), b_size.get(),
          b_min.get(), b_rsq.get(), b_head.get(), b_next.get(), b_work.get(), b_search.get());
  // shepqm_ takes its n_eval x n_dim point buffer before it fits: with
  // counts the fit refuses, that request can be beyond what the heap gives
  // (status 4) instead of status 1.
  const std::int64_t request = static_cast<std::int64_t>(n_eval) * (n_dim > 0 ? n_dim : 0);
  FUZZ_CHECK(b_status == status || (b_status == 4 && status == 1 && request > (1 << 19)));
  if (status != 0) {
    for (std::int64_t i = 0; i < evals; ++i) FUZZ_CHECK(f_eval[i] == -7.0);
    return 0;
  }

  for (std::int64_t k = 0; k < nodes; ++k) FUZZ_CHECK(node_next[k] >= 1 && node_next[k] <= n_nodes);
  Exact<double> point(dims), eval_work(3 * dims);
  for (std::int64_t i = 0; i < evals; ++i) {
    for (std::int64_t j = 0; j < dims; ++j) point[j] = x_eval[i * dims + j];
    int rl_out = -7;
    const double v = qsmval_(&n_dim, &n_nodes, point.get(), x.get(), f.get(), &n_cell,
                             &radius_max, &rl_out, coef.get(), cell_size.get(), grid_min.get(),
                             radius_sq.get(), cell_head.get(), node_next.get(), nullptr,
                             eval_work.get());
    FUZZ_CHECK(rl_out == true_row_len);
    FUZZ_CHECK(same_bits(v, f_eval[i]));
  }

  const int n_more = in.byte() % 8;
  for (int i = 0; i < n_more; ++i) {
    for (std::int64_t j = 0; j < dims; ++j) point[j] = in.real(scale);
    double rmax = radius_max;
    if ((in.byte() & 15) == 0) rmax = in.real(1.0);
    int rl_out = -7;
    (void)qsmval_(&n_dim, &n_nodes, point.get(), x.get(), f.get(), &n_cell, &rmax, &rl_out,
                  coef.get(), cell_size.get(), grid_min.get(), radius_sq.get(), cell_head.get(),
                  node_next.get(), nullptr, eval_work.get());
    FUZZ_CHECK(rl_out == true_row_len);
  }
  return 0;
}
