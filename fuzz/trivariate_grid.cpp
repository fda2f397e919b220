// Fuzz harness: spatial cell grid (store3_) and search sequences (getnp3_).
//
// Same properties as the planar grid harness, in three dimensions: distinct
// nodes nearest first from every query point, nothing marked once the
// sequence returns 0, the links restored after the marks are removed, and
// arbitrary grid scalars handled inside the arrays.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "trivariate/registration.h"

using tavik_fuzz::Exact;

namespace {
constexpr int kMaxNodes = 300;
constexpr int kMaxCells = 8;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::Input in(data, size);
  int n_nodes = in.count(-1, kMaxNodes);
  int n_cell = in.count(-1, kMaxCells);
  // Widened before multiplying, since n_cell is not yet capped: 50000 squared is 2,500,000,000,
  // which overflows a 32-bit int.
  const std::int64_t square = static_cast<std::int64_t>(n_cell) * n_cell;
  const bool rejects = n_nodes < 2 || n_cell < 1 || tavik_fuzz::beyond_arrays(square, n_cell);
  // Only counts that are not rejected are cut down to the array limits. Rejected ones reach
  // store3_ unchanged, and a count outside its limits gets empty arrays through the zero sizes
  // below.
  if (!rejects) {
    if (n_nodes > kMaxNodes) n_nodes = kMaxNodes;
    if (n_cell > kMaxCells) n_cell = kMaxCells;
  }
  const std::int64_t nodes = (n_nodes >= 2 && n_nodes <= kMaxNodes) ? n_nodes : 0;
  const std::int64_t cells = (n_cell >= 1 && n_cell <= kMaxCells) ? n_cell : 0;

  const double scale = in.scale();
  Exact<double> x(nodes), y(nodes), z(nodes);
  for (std::int64_t m = 0; m < nodes; ++m) {
    x[m] = in.value(scale);
    y[m] = in.value(scale);
    z[m] = in.value(scale);
  }
  Exact<int> cell_head(cells * cells * cells, -7), node_next(nodes, -7);
  Exact<double> grid_min(3, -7.0), cell_size(3, -7.0);
  int status = -7;
  store3_(&n_nodes, x.get(), y.get(), z.get(), &n_cell, cell_head.get(), node_next.get(),
          grid_min.get(), cell_size.get(), &status);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  // grid_min still holding its fill value shows that the refusal came before that output was
  // written.
  if (rejects) FUZZ_CHECK(status == 1 && grid_min[0] == -7.0);
  if (status != 0) return 0;

  // A copy of the links before any search marks them, used after each query to prove that nothing
  // but signs changed.
  std::vector<int> links(node_next.get(), node_next.get() + nodes);
  for (int m : links) FUZZ_CHECK(m >= 1 && m <= n_nodes);

  const int n_queries = in.byte() % 4;
  for (int q = 0; q < n_queries; ++q) {
    const double qx = in.value(scale), qy = in.value(scale), qz = in.value(scale);
    Exact<double> fmin(3), fsize(3);
    bool own_frame = true;
    for (int a = 0; a < 3; ++a) {
      fmin[a] = grid_min[a];
      fsize[a] = cell_size[a];
    }
    // One byte value in eight replaces the frame with arbitrary numbers. Only the copies change,
    // so later queries can still use the real grid.
    if ((in.byte() & 7) == 0) {
      own_frame = false;
      for (int a = 0; a < 3; ++a) {
        fmin[a] = in.real(scale);
        fsize[a] = in.real(scale);
      }
    }
    // Indexed by 1-based node number, hence the extra entry; slot 0 stays unused.
    std::vector<int> seen(static_cast<std::size_t>(nodes) + 1, 0);
    double last = -1.0;
    // One call more than there are nodes: with 3 nodes, three calls can return them and the fourth
    // can return 0. A search that never ended would have to repeat a node and fail the seen check.
    for (std::int64_t call = 0; call <= nodes; ++call) {
      int node = -7;
      double d2 = -7;
      getnp3_(&n_nodes, &qx, &qy, &qz, x.get(), y.get(), z.get(), &n_cell, cell_head.get(),
              node_next.get(), fmin.get(), fsize.get(), &node, &d2);
      if (node == 0) {
        FUZZ_CHECK(d2 == 0.0);
        break;
      }
      FUZZ_CHECK(node >= 1 && node <= n_nodes && seen[node] == 0);
      // The returned node must already be marked by a negated link, which is what keeps later
      // calls from returning it again.
      FUZZ_CHECK(node_next[node - 1] < 0);
      seen[node] = 1;
      // Order is checked only in the grid's own frame, and NaN distances are skipped because a
      // comparison with NaN is false. The starting value -1 lets a first distance of 0 pass.
      if (own_frame && !(d2 != d2) && !(last != last)) FUZZ_CHECK(d2 >= last);
      last = d2;
    }
    for (std::int64_t m = 0; m < nodes; ++m) {
      // Marks last across calls, so they are removed here before the next query; a link of 5 that
      // was marked reads -5 and becomes 5 again.
      if (node_next[m] < 0) node_next[m] = -node_next[m];
      FUZZ_CHECK(node_next[m] == links[static_cast<std::size_t>(m)]);
    }
  }
  return 0;
}
