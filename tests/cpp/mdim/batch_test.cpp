// Batch entry point of the m-dimensional family: values agree with single
// evaluations of the fitted arrays, a failed fit leaves the values as they
// were, and a heap that cannot supply the point buffer stops the call
// before anything is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "mdim/fixture.h"
#include "mdim/mdim.h"
#include "mdim/registration.h"

namespace {

using mdim_test::Fitted;
using mdim_test::random_nodes;

// Owns everything one batch call touches: the fitted arrays plus the points and their values.
// Values start at -7.0, a marker that lets the tests below tell an untouched output from a
// computed one.
struct Batch {
  Fitted fit;
  std::vector<double> x_eval, f_eval;

  Batch(int m, int n, int n_eval, int n_cell, unsigned seed)
      : fit(m, random_nodes(m, n, seed), std::vector<double>(n), n_cell),
        x_eval(random_nodes(m, n_eval, seed + 1)), f_eval(n_eval, -7.0) {
    // The added 0, 0.1 or 0.2, cycling with k, keeps the data from being one exact quadratic, so
    // the compared fits depend on more than reproducing it.
    for (int k = 0; k < n; ++k) fit.f[k] = mdim_test::quadratic(m, &fit.x[k * m]) + 0.1 * (k % 3);
  }

  // The point count comes from f_eval, so x_eval must hold m coordinates for each of its entries.
  // The status returned is also left in fit.status.
  int run(int n_fit, int n_weight) {
    Fitted& h = fit;
    int n_eval = static_cast<int>(f_eval.size());
    shepqm_(&h.m, &h.n, h.x.data(), h.f.data(), &n_eval, x_eval.data(), f_eval.data(), &n_fit,
            &n_weight, &h.n_cell, &h.radius_max, &h.status, &h.row_len, h.coef.data(),
            h.cell_size.data(), h.grid_min.data(), h.radius_sq.data(), h.cell_head.data(),
            h.node_next.data(), h.work_rows.data(), h.search_work.data());
    return h.status;
  }
};

TEST(MdimBatch, ValuesMatchSingleEvaluations) {
  Batch b(3, 80, 25, 3, 30);
  ASSERT_EQ(b.run(12, 20), 0);
  for (int i = 0; i < 25; ++i) {
    // Point i starts at coordinate 3i. The bytes are compared, so even a difference in the last
    // bit or in the sign of zero fails.
    const double single = b.fit.value(&b.x_eval[i * 3]);
    EXPECT_EQ(std::memcmp(&single, &b.f_eval[i], sizeof single), 0) << i;
  }
  // Fitting the same nodes without any points must give identical arrays: evaluating in the same
  // call may not disturb the fit.
  Fitted alone(3, b.fit.x, b.fit.f, 3);
  ASSERT_EQ(alone.fit(12, 20), 0);
  EXPECT_EQ(alone.coef, b.fit.coef);
  EXPECT_EQ(alone.radius_max, b.fit.radius_max);
}

TEST(MdimBatch, FailedFitLeavesValuesUntouched) {
  Batch b(2, 30, 10, 2, 31);
  std::copy(&b.fit.x[0], &b.fit.x[2], &b.fit.x[2 * 7]);  // node 8 on node 1
  EXPECT_EQ(b.run(5, 8), 2);
  EXPECT_EQ(b.f_eval, std::vector<double>(10, -7.0));
  Batch bad(2, 30, 10, 2, 31);
  // In two dimensions a nodal quadratic has five coefficients besides its constant, so an n_fit of
  // 4 is refused as a bad count.
  EXPECT_EQ(bad.run(4, 8), 1);
  EXPECT_EQ(bad.f_eval, std::vector<double>(10, -7.0));
}

TEST(MdimBatch, NoPointsMeansFitOnly) {
  Batch b(2, 30, 0, 2, 32);
  ASSERT_EQ(b.run(5, 8), 0);
  EXPECT_GT(b.fit.radius_max, 0.0);
}

// Heaps for the internal entry: one that always fails, one that counts.
void* refuse(std::size_t) { return nullptr; }
void must_not_release(void*) { ADD_FAILURE() << "released a block never obtained"; }
int outstanding = 0;  // blocks obtained from the counting heap and not released
void* counted_obtain(std::size_t bytes) {
  ++outstanding;
  return std::malloc(bytes);
}
void counted_release(void* block) {
  --outstanding;
  std::free(block);
}

// Goes past shepqm_ so that a test can supply its own heap. The arrays are pointers into b.fit,
// and the status is only returned: b.fit.status keeps its old value.
int run_internal(Batch& b, int n_fit, int n_weight, tavik::mdim::Heap heap) {
  Fitted& h = b.fit;
  const tavik::mdim::FitArrays arrays{h.coef.data(),      h.cell_size.data(),
                                      h.grid_min.data(),  h.radius_sq.data(),
                                      h.cell_head.data(), h.node_next.data(),
                                      h.work_rows.data(), h.search_work.data()};
  return tavik::mdim::fit_and_evaluate(h.m, h.n, h.x.data(), h.f.data(),
                                       static_cast<int>(b.f_eval.size()), b.x_eval.data(),
                                       b.f_eval.data(), n_fit, n_weight, h.n_cell, h.row_len,
                                       h.radius_max, arrays, heap);
}

TEST(MdimBatch, ExhaustedHeapWritesNothingButTheStatus) {
  Batch b(2, 30, 10, 2, 33);
  const std::vector<double> coef = b.fit.coef;
  const std::vector<int> heads = b.fit.cell_head;
  // The counts 5 and 8 are accepted in the other tests, so status 4 can only come from the refused
  // allocation.
  EXPECT_EQ(run_internal(b, 5, 8, {&refuse, &must_not_release}), 4);
  EXPECT_EQ(b.f_eval, std::vector<double>(10, -7.0));
  EXPECT_EQ(b.fit.coef, coef);
  EXPECT_EQ(b.fit.cell_head, heads);
  EXPECT_EQ(b.fit.radius_max, -1.0);
}

TEST(MdimBatch, PointArrayBeyondAnyArrayIsABadCount) {
  // No x_eval holds (2^31 - 1)^2 reals: refused before any allocation, and
  // nothing else is read.
  const int big = 2147483647;
  int status = -1;
  double radius_max = -1.0;
  // With null arrays, touching one before the size check would crash instead of returning status
  // 1.
  shepqm_(&big, &big, nullptr, nullptr, &big, nullptr, nullptr, &big, &big, &big, &radius_max,
          &status, &big, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(radius_max, -1.0);
}

TEST(MdimBatch, BufferIsReleasedOnEveryPath) {
  struct Case {
    int n_eval, n_fit;
    int status;
  };
  // A fit with points, a fit without points, and a refused n_fit.
  const Case cases[] = {{10, 5, 0}, {0, 5, 0}, {10, 4, 1}};
  for (const Case& k : cases) {
    Batch b(2, 30, k.n_eval, 2, 34);
    outstanding = 0;
    EXPECT_EQ(run_internal(b, k.n_fit, 8, {&counted_obtain, &counted_release}), k.status);
    // A leaked block would leave the count positive, an extra release negative.
    EXPECT_EQ(outstanding, 0) << k.n_eval << " " << k.n_fit;
  }
}

}  // namespace
