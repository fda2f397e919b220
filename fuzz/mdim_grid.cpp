// Fuzz harness: m-dimensional cell grid (storem_) and search sequences
// (getnpm_).
//
// After a successful build, the search sequence about every chosen node
// returns distinct other nodes nearest first, marks nothing once it
// returns 0, and leaves the links of storem_ once the marks are removed.
// search_work has exactly 5 n_dim reals; cell counts whose n_cell^n_dim
// does not fit in 32 bits are passed on with an empty head array, which
// the build must refuse.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "mdim/registration.h"

using tavik_fuzz::Exact;

namespace {
constexpr int kMaxNodes = 200;
constexpr std::int64_t kMaxHeads = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  int n_dim = in.count(-1, 5);
  int n_nodes = in.count(-1, kMaxNodes);
  int n_cell = in.count(-1, 8);
  const bool rejects = n_dim < 1 || n_nodes < 2 || n_cell < 1 ||
                       tavik_fuzz::cell_heads(n_dim, n_cell) < 0 ||
                       tavik_fuzz::beyond_arrays(n_dim, n_nodes);
  if (tavik_fuzz::beyond_arrays(5, n_dim)) {
    // No search_work holds 5 n_dim reals: a search returns no node and
    // touches nothing.
    int center = 1, node = -7, row_len = 0;
    double d2 = -7;
    getnpm_(&n_dim, &n_nodes, nullptr, &center, &n_cell, &node, &d2, &row_len, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    FUZZ_CHECK(node == 0 && d2 == 0.0);
  }
  if (!rejects) {
    if (n_dim > 5) n_dim = 5;
    if (n_nodes > kMaxNodes) n_nodes = kMaxNodes;
    n_cell = tavik_fuzz::small_search_cells(n_dim, n_cell, kMaxHeads);
  }
  const std::int64_t dims = (n_dim >= 1 && n_dim <= 5) ? n_dim : 0;
  const std::int64_t nodes = (n_nodes >= 2 && n_nodes <= kMaxNodes) ? n_nodes : 0;
  const std::int64_t h = tavik_fuzz::cell_heads(n_dim, n_cell);
  const std::int64_t n_heads = (h >= 1 && h <= kMaxHeads) ? h : 0;

  const double scale = in.scale();
  Exact<double> x(dims * nodes);
  for (std::int64_t i = 0; i < dims * nodes; ++i) x[i] = in.value(scale);
  Exact<int> cell_head(n_heads, -7), node_next(nodes, -7);
  Exact<double> cell_size(dims, -7.0), grid_min(dims, -7.0), search_work(5 * dims);
  int status = -7, row_len = -7;
  storem_(&n_dim, &n_nodes, x.get(), &n_cell, &status, &row_len, nullptr, cell_size.get(),
          grid_min.get(), nullptr, cell_head.get(), node_next.get(), nullptr, nullptr);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  if (rejects) FUZZ_CHECK(status == 1);
  if (status != 0) return 0;

  std::vector<int> links(node_next.get(), node_next.get() + nodes);
  for (int m : links) FUZZ_CHECK(m >= 1 && m <= n_nodes);

  const int n_centers = in.byte() % 4;
  for (int q = 0; q < n_centers; ++q) {
    int center = 1 + static_cast<int>(in.byte() % nodes);
    bool own_frame = true;
    Exact<double> fsize(dims), fmin(dims);
    for (std::int64_t j = 0; j < dims; ++j) {
      fsize[j] = cell_size[j];
      fmin[j] = grid_min[j];
    }
    if ((in.byte() & 7) == 0) {
      own_frame = false;
      for (std::int64_t j = 0; j < dims; ++j) {
        fsize[j] = in.real(scale);
        fmin[j] = in.real(scale);
      }
    }
    node_next[center - 1] = -node_next[center - 1];
    std::vector<int> seen(static_cast<std::size_t>(nodes) + 1, 0);
    double last = -1.0;
    for (std::int64_t call = 0; call < nodes; ++call) {
      int node = -7;
      double d2 = -7;
      getnpm_(&n_dim, &n_nodes, x.get(), &center, &n_cell, &node, &d2, &row_len, nullptr,
              fsize.get(), fmin.get(), nullptr, cell_head.get(), node_next.get(), nullptr,
              search_work.get());
      if (node == 0) {
        FUZZ_CHECK(d2 == 0.0);
        break;
      }
      FUZZ_CHECK(node >= 1 && node <= n_nodes && node != center && seen[node] == 0);
      FUZZ_CHECK(node_next[node - 1] < 0);
      seen[node] = 1;
      if (own_frame && !(d2 != d2) && !(last != last)) FUZZ_CHECK(d2 >= last);
      last = d2;
    }
    for (std::int64_t m = 0; m < nodes; ++m) {
      if (node_next[m] < 0) node_next[m] = -node_next[m];
      FUZZ_CHECK(node_next[m] == links[static_cast<std::size_t>(m)]);
    }
  }
  return 0;
}
