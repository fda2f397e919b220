// Fuzz harness: planar cell grid (store2_) and search sequences (getnp2_).
//
// Input: counts, then node coordinates, then query points. After a
// successful build, every search sequence from a query point returns
// distinct nodes in 1..n_nodes, at squared distances that never decrease,
// and once it returns 0 it marks nothing; removing the marks restores the
// links store2_ wrote. The grid scalars may also be replaced by arbitrary
// values before a search, which must then stay inside the arrays.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "planar/registration.h"

using tavik_fuzz::Exact;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  int n_nodes = in.count(-1, 300);
  int n_cell = in.count(-1, 16);
  // Counts beyond the arrays this harness allocates are passed on only when
  // store2_ must reject them before touching any array.
  const bool rejects = n_nodes < 2 || n_cell < 1 || tavik_fuzz::beyond_arrays(n_cell, n_cell);
  if (!rejects) {
    if (n_nodes > 300) n_nodes = 300;
    if (n_cell > 16) n_cell = 16;
  }
  const std::int64_t nodes = (n_nodes >= 2 && n_nodes <= 300) ? n_nodes : 0;
  const std::int64_t cells = (n_cell >= 1 && n_cell <= 16) ? n_cell : 0;

  const double scale = in.scale();
  Exact<double> x(nodes), y(nodes);
  for (std::int64_t m = 0; m < nodes; ++m) {
    x[m] = in.value(scale);
    y[m] = in.value(scale);
  }
  Exact<int> cell_head(cells * cells, -7), node_next(nodes, -7);
  double x_min = -7, y_min = -7, cell_dx = -7, cell_dy = -7;
  int status = -7;
  store2_(&n_nodes, x.get(), y.get(), &n_cell, cell_head.get(), node_next.get(), &x_min, &y_min,
          &cell_dx, &cell_dy, &status);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  if (rejects) FUZZ_CHECK(status == 1 && x_min == -7 && cell_dx == -7);
  if (tavik_fuzz::beyond_arrays(n_cell, n_cell)) {
    // No head array holds n_cell^2 entries: a search on a usable frame
    // returns no node and reads no cell.
    const double q = 0.5, corner = 0.0, size_1 = 1.0;
    int node = -7;
    double d2 = -7;
    getnp2_(&q, &q, x.get(), y.get(), &n_nodes, &n_cell, cell_head.get(), node_next.get(),
            &corner, &corner, &size_1, &size_1, &node, &d2);
    FUZZ_CHECK(node == 0 && d2 == 0.0);
  }
  if (status != 0) return 0;

  std::vector<int> links(node_next.get(), node_next.get() + nodes);
  for (int m : links) FUZZ_CHECK(m >= 1 && m <= n_nodes);

  const int n_queries = in.byte() % 4;
  for (int q = 0; q < n_queries; ++q) {
    const double qx = in.value(scale), qy = in.value(scale);
    double fx_min = x_min, fy_min = y_min, fdx = cell_dx, fdy = cell_dy;
    if ((in.byte() & 7) == 0) {
      fx_min = in.real(scale);
      fy_min = in.real(scale);
      fdx = in.real(scale);
      fdy = in.real(scale);
    }
    std::vector<int> seen(static_cast<std::size_t>(nodes) + 1, 0);
    double last = -1.0;
    for (std::int64_t call = 0; call <= nodes; ++call) {
      int node = -7;
      double d2 = -7;
      getnp2_(&qx, &qy, x.get(), y.get(), &n_nodes, &n_cell, cell_head.get(), node_next.get(),
              &fx_min, &fy_min, &fdx, &fdy, &node, &d2);
      if (node == 0) {
        FUZZ_CHECK(d2 == 0.0);
        break;
      }
      FUZZ_CHECK(node >= 1 && node <= n_nodes && seen[node] == 0);
      FUZZ_CHECK(node_next[node - 1] < 0);
      seen[node] = 1;
      // With the grid store2_ built, the nodes come nearest first.
      if (fdx == cell_dx && fdy == cell_dy && fx_min == x_min && fy_min == y_min &&
          !(d2 != d2) && !(last != last)) {
        FUZZ_CHECK(d2 >= last);
      }
      last = d2;
    }
    for (std::int64_t m = 0; m < nodes; ++m) {
      if (node_next[m] < 0) node_next[m] = -node_next[m];
      FUZZ_CHECK(node_next[m] == links[static_cast<std::size_t>(m)]);
    }
  }
  return 0;
}
