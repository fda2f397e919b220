// Counts whose derived array sizes exceed 2^31 - 1 entries. No array that
// R's .C can pass holds more, so every routine of the scattered-data
// families refuses such counts before it touches an array, and accepts them
// up to the limit. The sizes each routine derives from its counts:
//
//   routine                      derived sizes (limit 2^31 - 1 each)
//   store2_, getnp2_             n_cell^2
//   qshep2_, shepq2_             n_cell^2, 5 n_nodes (coef)
//   qs2val_, qs2grd_             n_cell^2, 5 n_nodes
//   shepq2g_                     n_cell^2, 5 n_nodes, 3 n_eval (f_eval)
//   store3_, getnp3_             n_cell^3
//   qshep3_, shepq3_             n_cell^3, 9 n_nodes
//   qs3val_, qs3grd_             n_cell^3, 9 n_nodes
//   shepq3g_                     n_cell^3, 9 n_nodes, 4 n_eval
//   storem_                      n_cell^m, m n_nodes (x)
//   getnpm_                      n_cell^m, m center (x), 5 m (search_work)
//   qshepm_                      n_cell^m, m n_nodes, nq n_nodes (coef); row_len^2
//                                and 5 m follow from n_fit >= nq, n_fit <= 100
//   qsmval_                      n_cell^m, nq n_nodes (and m n_nodes); 3 m
//                                follows from n_nodes >= row_len
//   shepqm_                      as qshepm_, and m n_eval (x_eval)
//   setupm_                      row_pos + row_len - 1, m center, m other
//   rotatem_                     first_pos + n_elem - 1, second_pos + n_elem - 1
//
// Refused calls get small arrays filled with sentinels: they must come back
// unchanged (and AddressSanitizer sees any read beyond them). Calls at the
// limit get arrays reserved in address space but never committed; only the
// few entries a call touches become real pages.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "mdim/registration.h"
#include "planar/registration.h"
#include "trivariate/registration.h"

namespace {

constexpr int kMax = 2147483647;
constexpr double kSentinel = -777.25;
constexpr int kIntSentinel = -555;

// Small caller arrays, all sentinels. A refused call must leave every one
// as it was.
struct Arena {
  static constexpr std::size_t kLen = 64;
  std::vector<double> x, y, z, f, x_eval, y_eval, z_eval, f_eval, radius_sq, coef, grid_min,
      cell_size, work_rows, search_work, scalars;
  std::vector<int> cell_head, node_next;

  Arena() {
    for (auto* v : reals()) v->assign(kLen, kSentinel);
    for (auto* v : ints()) v->assign(kLen, kIntSentinel);
  }
  std::vector<std::vector<double>*> reals() {
    return {&x,        &y,         &z,        &f,         &x_eval,    &y_eval,
            &z_eval,   &f_eval,    &radius_sq, &coef,     &grid_min,  &cell_size,
            &work_rows, &search_work, &scalars};
  }
  std::vector<std::vector<int>*> ints() { return {&cell_head, &node_next}; }
  // A usable frame: corner 0, unit cells (what a search or evaluation
  // needs to get past its own checks).
  void unit_frame() {
    for (std::size_t j = 0; j < kLen; ++j) grid_min[j] = 0.0, cell_size[j] = 1.0;
    scalars[0] = scalars[1] = 0.0;  // x_min, y_min
    scalars[2] = scalars[3] = 1.0;  // cell_dx, cell_dy
    scalars[4] = 1.0;               // radius_max
  }
  double* s(int k) { return &scalars[k]; }
};

// Answer of a call: its status, or 0 for a search that returned no node and
// for an evaluator that returned 0.
using Call = std::function<int(Arena&, int count)>;

struct RefusedCase {
  const char* routine;
  const char* size;
  int count;     // a count just beyond the limit of `size`
  Call call;
  int refusal;   // the answer that signals the refusal
};

int store2(Arena& a, int n_cell) {
  int n = 3, status = -1;
  store2_(&n, a.x.data(), a.y.data(), &n_cell, a.cell_head.data(), a.node_next.data(), a.s(0),
          a.s(1), a.s(2), a.s(3), &status);
  return status;
}

int getnp2(Arena& a, int n_cell) {
  double q = 0.5, d2 = -1;
  int n = 3, node = -1;
  getnp2_(&q, &q, a.x.data(), a.y.data(), &n, &n_cell, a.cell_head.data(), a.node_next.data(),
          a.s(0), a.s(1), a.s(2), a.s(3), &node, &d2);
  return (node == 0 && d2 == 0.0) ? 0 : -1;
}

int qshep2(Arena& a, int n_nodes, int n_cell) {
  int n_fit = 5, n_weight = 5, status = -1;
  qshep2_(&n_nodes, a.x.data(), a.y.data(), a.f.data(), &n_fit, &n_weight, &n_cell,
          a.cell_head.data(), a.node_next.data(), a.s(0), a.s(1), a.s(2), a.s(3), a.s(4),
          a.radius_sq.data(), a.coef.data(), &status);
  return status;
}

int qs2val(Arena& a, int n_nodes, int n_cell) {
  double u = 0.5;
  const double v = qs2val_(&u, &u, &n_nodes, a.x.data(), a.y.data(), a.f.data(), &n_cell,
                           a.cell_head.data(), a.node_next.data(), a.s(0), a.s(1), a.s(2),
                           a.s(3), a.s(4), a.radius_sq.data(), a.coef.data());
  return v == 0.0 ? 0 : -1;
}

int qs2grd(Arena& a, int n_nodes, int n_cell) {
  double u = 0.5;
  int status = -1;
  qs2grd_(&u, &u, &n_nodes, a.x.data(), a.y.data(), a.f.data(), &n_cell, a.cell_head.data(),
          a.node_next.data(), a.s(0), a.s(1), a.s(2), a.s(3), a.s(4), a.radius_sq.data(),
          a.coef.data(), a.s(5), a.s(6), a.s(7), &status);
  return status;
}

int shepq2(Arena& a, bool gradient, int n_nodes, int n_cell, int n_eval) {
  int n_fit = 5, n_weight = 5, status = -1;
  (gradient ? shepq2g_ : shepq2_)(&n_nodes, a.x.data(), a.y.data(), a.f.data(), &n_eval,
                                  a.x_eval.data(), a.y_eval.data(), a.f_eval.data(), &n_fit,
                                  &n_weight, &n_cell, a.cell_head.data(), a.node_next.data(),
                                  a.s(0), a.s(1), a.s(2), a.s(3), a.s(4), a.radius_sq.data(),
                                  a.coef.data(), &status);
  return status;
}

int store3(Arena& a, int n_cell) {
  int n = 3, status = -1;
  store3_(&n, a.x.data(), a.y.data(), a.z.data(), &n_cell, a.cell_head.data(),
          a.node_next.data(), a.grid_min.data(), a.cell_size.data(), &status);
  return status;
}

int getnp3(Arena& a, int n_cell) {
  double q = 0.5, d2 = -1;
  int n = 3, node = -1;
  getnp3_(&n, &q, &q, &q, a.x.data(), a.y.data(), a.z.data(), &n_cell, a.cell_head.data(),
          a.node_next.data(), a.grid_min.data(), a.cell_size.data(), &node, &d2);
  return (node == 0 && d2 == 0.0) ? 0 : -1;
}

int qshep3(Arena& a, int n_nodes, int n_cell) {
  int n_fit = 9, n_weight = 9, status = -1;
  qshep3_(&n_nodes, a.x.data(), a.y.data(), a.z.data(), a.f.data(), &n_fit, &n_weight, &n_cell,
          a.cell_head.data(), a.node_next.data(), a.grid_min.data(), a.cell_size.data(), a.s(4),
          a.radius_sq.data(), a.coef.data(), &status);
  return status;
}

int qs3val(Arena& a, int n_nodes, int n_cell) {
  double u = 0.5;
  const double v = qs3val_(&u, &u, &u, &n_nodes, a.x.data(), a.y.data(), a.z.data(), a.f.data(),
                           &n_cell, a.cell_head.data(), a.node_next.data(), a.grid_min.data(),
                           a.cell_size.data(), a.s(4), a.radius_sq.data(), a.coef.data());
  return v == 0.0 ? 0 : -1;
}

int qs3grd(Arena& a, int n_nodes, int n_cell) {
  double u = 0.5;
  int status = -1;
  qs3grd_(&u, &u, &u, &n_nodes, a.x.data(), a.y.data(), a.z.data(), a.f.data(), &n_cell,
          a.cell_head.data(), a.node_next.data(), a.grid_min.data(), a.cell_size.data(), a.s(4),
          a.radius_sq.data(), a.coef.data(), a.s(5), a.s(6), a.s(7), a.s(8), &status);
  return status;
}

int shepq3(Arena& a, bool gradient, int n_nodes, int n_cell, int n_eval) {
  int n_fit = 9, n_weight = 9, status = -1;
  (gradient ? shepq3g_ : shepq3_)(&n_nodes, a.x.data(), a.y.data(), a.z.data(), a.f.data(),
                                  &n_eval, a.x_eval.data(), a.y_eval.data(), a.z_eval.data(),
                                  a.f_eval.data(), &n_fit, &n_weight, &n_cell,
                                  a.cell_head.data(), a.node_next.data(), a.grid_min.data(),
                                  a.cell_size.data(), a.s(4), a.radius_sq.data(), a.coef.data(),
                                  &status);
  return status;
}

int storem(Arena& a, int n_dim, int n_nodes, int n_cell) {
  int status = -1, row_len = 0;
  storem_(&n_dim, &n_nodes, a.x.data(), &n_cell, &status, &row_len, a.coef.data(),
          a.cell_size.data(), a.grid_min.data(), a.radius_sq.data(), a.cell_head.data(),
          a.node_next.data(), a.work_rows.data(), a.search_work.data());
  return status;
}

int getnpm(Arena& a, int n_dim, int center, int n_cell) {
  int n = 3, node = -1, row_len = 0;
  double d2 = -1;
  getnpm_(&n_dim, &n, a.x.data(), &center, &n_cell, &node, &d2, &row_len, a.coef.data(),
          a.cell_size.data(), a.grid_min.data(), a.radius_sq.data(), a.cell_head.data(),
          a.node_next.data(), a.work_rows.data(), a.search_work.data());
  return (node == 0 && d2 == 0.0) ? 0 : -1;
}

// (m + 1)(m + 2)/2 for the small m of these cases.
int row_len_of(int m) { return (m + 1) * (m + 2) / 2; }

int qshepm(Arena& a, int n_dim, int n_nodes, int n_cell) {
  int row_len = row_len_of(n_dim), n_fit = row_len - 1, n_weight = n_fit, status = -1;
  qshepm_(&n_dim, &n_nodes, a.x.data(), a.f.data(), &n_fit, &n_weight, &n_cell, a.s(4), &status,
          &row_len, a.coef.data(), a.cell_size.data(), a.grid_min.data(), a.radius_sq.data(),
          a.cell_head.data(), a.node_next.data(), a.work_rows.data(), a.search_work.data());
  return status;
}

int qsmval(Arena& a, int n_dim, int n_nodes, int n_cell) {
  int row_len = 0;
  const double v = qsmval_(&n_dim, &n_nodes, a.x_eval.data(), a.x.data(), a.f.data(), &n_cell,
                           a.s(4), &row_len, a.coef.data(), a.cell_size.data(),
                           a.grid_min.data(), a.radius_sq.data(), a.cell_head.data(),
                           a.node_next.data(), a.work_rows.data(), a.search_work.data());
  return v == 0.0 ? 0 : -1;
}

int shepqm(Arena& a, int n_dim, int n_nodes, int n_cell, int n_eval) {
  int row_len = row_len_of(n_dim), n_fit = row_len - 1, n_weight = n_fit, status = -1;
  shepqm_(&n_dim, &n_nodes, a.x.data(), a.f.data(), &n_eval, a.x_eval.data(), a.f_eval.data(),
          &n_fit, &n_weight, &n_cell, a.s(4), &status, &row_len, a.coef.data(),
          a.cell_size.data(), a.grid_min.data(), a.radius_sq.data(), a.cell_head.data(),
          a.node_next.data(), a.work_rows.data(), a.search_work.data());
  return status;
}

// setupm_ and rotatem_ have no status: a refused call writes nothing (0).
int setupm(Arena& a, double* work_rows, int n_dim, int center, int other, int row_pos) {
  int n = 3, row_len = 0, cell_total = 1;
  double scale = 1.0, radius = 10.0;
  setupm_(&n_dim, &n, a.x.data(), a.f.data(), &center, &other, &scale, &scale, &radius, &row_pos,
          &row_len, &cell_total, a.coef.data(), a.cell_size.data(), a.grid_min.data(),
          a.radius_sq.data(), a.cell_head.data(), a.node_next.data(), work_rows,
          a.search_work.data());
  return 0;
}

int rotatem(Arena& a, double* work_rows, int n_elem, int first_pos, int second_pos) {
  int n_dim = 2, row_len = 6, cell_total = 1;
  double c = 0.6, s = 0.8;
  rotatem_(&n_elem, &c, &s, &first_pos, &second_pos, &n_dim, &row_len, &cell_total,
           a.coef.data(), a.cell_size.data(), a.grid_min.data(), a.radius_sq.data(),
           a.cell_head.data(), a.node_next.data(), work_rows, a.search_work.data());
  return 0;
}

const std::vector<RefusedCase>& refused_cases() {
  static const std::vector<RefusedCase> cases = {
      {"store2_", "n_cell^2", 46341, [](Arena& a, int c) { return store2(a, c); }, 1},
      {"store2_", "n_cell^2", kMax, [](Arena& a, int c) { return store2(a, c); }, 1},
      {"getnp2_", "n_cell^2", 46341, [](Arena& a, int c) { return getnp2(a, c); }, 0},
      {"qshep2_", "n_cell^2", 46341, [](Arena& a, int c) { return qshep2(a, 10, c); }, 1},
      {"qshep2_", "5 n_nodes", 429496730, [](Arena& a, int c) { return qshep2(a, c, 1); }, 1},
      {"qs2val_", "n_cell^2", 46341, [](Arena& a, int c) { return qs2val(a, 10, c); }, 0},
      {"qs2val_", "5 n_nodes", 429496730, [](Arena& a, int c) { return qs2val(a, c, 1); }, 0},
      {"qs2grd_", "n_cell^2", 46341, [](Arena& a, int c) { return qs2grd(a, 10, c); }, 1},
      {"qs2grd_", "5 n_nodes", 429496730, [](Arena& a, int c) { return qs2grd(a, c, 1); }, 1},
      {"shepq2_", "n_cell^2", 46341, [](Arena& a, int c) { return shepq2(a, false, 10, c, 2); },
       1},
      {"shepq2_", "5 n_nodes", 429496730,
       [](Arena& a, int c) { return shepq2(a, false, c, 1, 2); }, 1},
      {"shepq2g_", "n_cell^2", 46341, [](Arena& a, int c) { return shepq2(a, true, 10, c, 2); },
       1},
      {"shepq2g_", "5 n_nodes", 429496730,
       [](Arena& a, int c) { return shepq2(a, true, c, 1, 2); }, 1},
      {"shepq2g_", "3 n_eval", 715827883,
       [](Arena& a, int c) { return shepq2(a, true, 10, 2, c); }, 1},
      {"store3_", "n_cell^3", 1291, [](Arena& a, int c) { return store3(a, c); }, 1},
      {"getnp3_", "n_cell^3", 1291, [](Arena& a, int c) { return getnp3(a, c); }, 0},
      {"qshep3_", "n_cell^3", 1291, [](Arena& a, int c) { return qshep3(a, 20, c); }, 1},
      {"qshep3_", "9 n_nodes", 238609295, [](Arena& a, int c) { return qshep3(a, c, 1); }, 1},
      {"qs3val_", "n_cell^3", 1291, [](Arena& a, int c) { return qs3val(a, 20, c); }, 0},
      {"qs3val_", "9 n_nodes", 238609295, [](Arena& a, int c) { return qs3val(a, c, 1); }, 0},
      {"qs3grd_", "n_cell^3", 1291, [](Arena& a, int c) { return qs3grd(a, 20, c); }, 1},
      {"qs3grd_", "9 n_nodes", 238609295, [](Arena& a, int c) { return qs3grd(a, c, 1); }, 1},
      {"shepq3_", "9 n_nodes", 238609295,
       [](Arena& a, int c) { return shepq3(a, false, c, 1, 2); }, 1},
      {"shepq3g_", "n_cell^3", 1291, [](Arena& a, int c) { return shepq3(a, true, 20, c, 2); },
       1},
      {"shepq3g_", "4 n_eval", 536870912,
       [](Arena& a, int c) { return shepq3(a, true, 20, 2, c); }, 1},
      {"storem_", "n_cell^m", 46341, [](Arena& a, int c) { return storem(a, 2, 3, c); }, 1},
      {"storem_", "m n_nodes", kMax, [](Arena& a, int c) { return storem(a, c, 3, 1); }, 1},
      {"storem_", "m n_nodes", 1073741824, [](Arena& a, int c) { return storem(a, 2, c, 1); },
       1},
      {"getnpm_", "n_cell^m", 46341, [](Arena& a, int c) { return getnpm(a, 2, 1, c); }, 0},
      {"getnpm_", "5 m", kMax, [](Arena& a, int c) { return getnpm(a, c, 1, 1); }, 0},
      {"getnpm_", "5 m", 429496730, [](Arena& a, int c) { return getnpm(a, c, 1, 1); }, 0},
      {"getnpm_", "m center", 1073741824, [](Arena& a, int c) { return getnpm(a, 2, c, 1); },
       0},
      {"qshepm_", "n_cell^m", 46341, [](Arena& a, int c) { return qshepm(a, 2, 10, c); }, 1},
      {"qshepm_", "nq n_nodes", 1073741824, [](Arena& a, int c) { return qshepm(a, 1, c, 1); },
       1},
      {"qsmval_", "n_cell^m", 46341, [](Arena& a, int c) { return qsmval(a, 2, 10, c); }, 0},
      {"qsmval_", "nq n_nodes", 429496730, [](Arena& a, int c) { return qsmval(a, 2, c, 1); },
       0},
      {"shepqm_", "nq n_nodes", 1073741824,
       [](Arena& a, int c) { return shepqm(a, 1, c, 1, 2); }, 1},
      {"shepqm_", "m n_eval", 1073741824, [](Arena& a, int c) { return shepqm(a, 2, 10, 2, c); },
       1},
      {"setupm_", "row_pos + row_len - 1", 2147483643,
       [](Arena& a, int c) { return setupm(a, a.work_rows.data(), 2, 1, 2, c); }, 0},
      {"setupm_", "row_pos >= 1", 0,
       [](Arena& a, int c) { return setupm(a, a.work_rows.data() + 8, 2, 1, 2, c); }, 0},
      {"setupm_", "m center", 1073741824,
       [](Arena& a, int c) { return setupm(a, a.work_rows.data(), 2, c, 1, 1); }, 0},
      {"setupm_", "m other", 1073741824,
       [](Arena& a, int c) { return setupm(a, a.work_rows.data(), 2, 1, c, 1); }, 0},
      {"rotatem_", "first_pos + n_elem - 1", 2147483646,
       [](Arena& a, int c) { return rotatem(a, a.work_rows.data(), 3, c, 1); }, 0},
      {"rotatem_", "second_pos + n_elem - 1", 2147483646,
       [](Arena& a, int c) { return rotatem(a, a.work_rows.data(), 3, 1, c); }, 0},
      {"rotatem_", "first_pos >= 1", 0,
       [](Arena& a, int c) { return rotatem(a, a.work_rows.data() + 8, 3, c, 1); }, 0},
      {"rotatem_", "n_elem from position 2", kMax,
       [](Arena& a, int c) { return rotatem(a, a.work_rows.data(), c, 2, 1); }, 0},
  };
  return cases;
}

TEST(CountLimits, CountsBeyondEveryArrayAreRefusedWithoutTouchingAnything) {
  for (const RefusedCase& k : refused_cases()) {
    const std::string what = std::string(k.routine) + " " + k.size;
    Arena a;
    a.unit_frame();
    // Node 1 sits at the query point in cell 1 of every grid, so a search
    // or evaluation that went ahead would find it.
    a.x[0] = a.y[0] = a.z[0] = 0.5;
    a.f[0] = 3.0;
    a.radius_sq[0] = 1.0;
    a.cell_head[0] = 1;
    a.node_next[0] = 1;
    for (int j = 0; j < 8; ++j) a.x_eval[j] = 0.5;
    Arena before = a;
    EXPECT_EQ(k.call(a, k.count), k.refusal) << what;
    for (std::size_t v = 0; v < a.reals().size(); ++v) {
      EXPECT_EQ(*a.reals()[v], *before.reals()[v]) << what << ", real array " << v;
    }
    for (std::size_t v = 0; v < a.ints().size(); ++v) {
      EXPECT_EQ(*a.ints()[v], *before.ints()[v]) << what << ", integer array " << v;
    }
  }
}

// An array reserved in address space only: pages become real when touched.
template <class T>
class Reserved {
 public:
  explicit Reserved(std::size_t n) : bytes_(n * sizeof(T)) {
    void* mem = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = (mem == MAP_FAILED) ? nullptr : static_cast<T*>(mem);
  }
  ~Reserved() {
    if (data_ != nullptr) munmap(data_, bytes_);
  }
  Reserved(const Reserved&) = delete;
  Reserved& operator=(const Reserved&) = delete;
  bool ok() const { return data_ != nullptr; }
  T* data() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::size_t bytes_;
  T* data_;
};

#define RESERVE_OR_SKIP(type, name, n) \
  Reserved<type> name{n};              \
  if (!name.ok()) GTEST_SKIP() << "cannot reserve " #name

// At the limit the counts pass: the grid builders and fits go on to their
// next check (all nodes on one line or plane: a degenerate extent, status 2
// or 3, which writes the frame but not the lists), and the batch routines to
// their fit (two coinciding nodes: status 2, nothing evaluated).
TEST(CountLimits, BuildersFitsAndBatchesAcceptCountsAtTheLimit) {
  struct Case {
    const char* what;
    Call call;
    int count;
    int answer;
  };
  const Case cases[] = {
      {"store2_ n_cell^2", [](Arena& a, int c) { return store2(a, c); }, 46340, 2},
      {"qshep2_ n_cell^2", [](Arena& a, int c) { return qshep2(a, 10, c); }, 46340, 3},
      {"shepq2g_ 3 n_eval", [](Arena& a, int c) { return shepq2(a, true, 10, 2, c); }, 715827882,
       2},
      {"store3_ n_cell^3", [](Arena& a, int c) { return store3(a, c); }, 1290, 2},
      {"qshep3_ n_cell^3", [](Arena& a, int c) { return qshep3(a, 20, c); }, 1290, 3},
      {"shepq3g_ 4 n_eval", [](Arena& a, int c) { return shepq3(a, true, 20, 2, c); },
       536870911, 2},
      {"storem_ n_cell^m", [](Arena& a, int c) { return storem(a, 2, 3, c); }, 46340, 2},
  };
  for (const Case& k : cases) {
    Arena a;
    // Nodes 1 .. 20 on the plane (and line) y = z = 0, x = 1 .. 20, but for
    // node 2, which repeats node 1 once y and z are spread out too.
    for (int m = 0; m < 20; ++m) {
      a.x[m] = m + 1.0;
      a.y[m] = a.z[m] = 0.0;
      a.f[m] = 1.0;
    }
    const bool batch = std::string(k.what).find("shepq") == 0;
    if (batch) {
      for (int m = 0; m < 20; ++m) a.y[m] = (m * 7) % 20, a.z[m] = (m * 11) % 20;
      a.x[1] = a.x[0], a.y[1] = a.y[0], a.z[1] = a.z[0];
    }
    // storem_ reads x as 2 x n: columns (1, 0), (2, 0), (3, 0).
    if (std::string(k.what).find("storem_") == 0) {
      a.x[0] = 1, a.x[1] = 0, a.x[2] = 2, a.x[3] = 0, a.x[4] = 3, a.x[5] = 0;
    }
    const std::vector<int> heads = a.cell_head;
    const std::vector<double> f_eval = a.f_eval;
    EXPECT_EQ(k.call(a, k.count), k.answer) << k.what;
    if (!batch) {
      EXPECT_EQ(a.cell_head, heads) << k.what;
    }
    EXPECT_EQ(a.f_eval, f_eval) << k.what;
  }
}

// Searches and evaluations read only the cells near the point: at the limit
// they run on reserved arrays and find node 1, placed in the last cell (or
// as the last node) the count allows.
TEST(CountLimits, SearchesAndEvaluationsWorkAtTheLimit) {
  Arena a;
  a.unit_frame();

  {  // 46340 x 46340 planar cells, node 1 in the last one.
    const int n_cell = 46340, n = 6;
    RESERVE_OR_SKIP(int, heads, std::size_t(n_cell) * n_cell);
    heads[std::size_t(n_cell) * n_cell - 1] = 1;
    a.x[0] = a.y[0] = n_cell - 0.5;
    a.node_next[0] = 1;
    double u = a.x[0], d2 = -1, r2 = 1.0, big = 1.0;
    int node = -1, nn = n;
    getnp2_(&u, &u, a.x.data(), a.y.data(), &nn, &n_cell, heads.data(), a.node_next.data(),
            a.s(0), a.s(1), a.s(2), a.s(3), &node, &d2);
    EXPECT_EQ(node, 1);
    EXPECT_EQ(d2, 0.0);
    a.node_next[0] = 1;
    a.f[0] = 4.0;
    a.radius_sq[0] = r2;
    EXPECT_EQ(qs2val_(&u, &u, &nn, a.x.data(), a.y.data(), a.f.data(), &n_cell, heads.data(),
                      a.node_next.data(), a.s(0), a.s(1), a.s(2), a.s(3), &big,
                      a.radius_sq.data(), a.coef.data()),
              4.0);
  }
  {  // 1290^3 trivariate cells, node 1 in the last one.
    const int n_cell = 1290, n = 10;
    const std::size_t total = std::size_t(n_cell) * n_cell * n_cell;
    RESERVE_OR_SKIP(int, heads, total);
    heads[total - 1] = 1;
    a.x[0] = a.y[0] = a.z[0] = n_cell - 0.5;
    a.node_next[0] = 1;
    double u = a.x[0], d2 = -1, big = 1.0;
    int node = -1, nn = n;
    getnp3_(&nn, &u, &u, &u, a.x.data(), a.y.data(), a.z.data(), &n_cell, heads.data(),
            a.node_next.data(), a.grid_min.data(), a.cell_size.data(), &node, &d2);
    EXPECT_EQ(node, 1);
    a.node_next[0] = 1;
    a.f[0] = 5.0;
    a.radius_sq[0] = 1.0;
    EXPECT_EQ(qs3val_(&u, &u, &u, &nn, a.x.data(), a.y.data(), a.z.data(), a.f.data(), &n_cell,
                      heads.data(), a.node_next.data(), a.grid_min.data(), a.cell_size.data(),
                      &big, a.radius_sq.data(), a.coef.data()),
              5.0);
  }
  {  // 46340^2 cells in m = 2, node 1 in the last one.
    const int n_cell = 46340, m = 2;
    RESERVE_OR_SKIP(int, heads, std::size_t(n_cell) * n_cell);
    heads[std::size_t(n_cell) * n_cell - 1] = 1;
    // x is 2 x n: node 1 in the last cell, node 2 in the cell below it.
    a.x[0] = a.x[1] = n_cell - 0.5;
    a.x[2] = n_cell - 0.5, a.x[3] = n_cell - 1.5;
    heads[std::size_t(n_cell) * n_cell - 1 - n_cell] = 2;
    a.node_next[0] = -1;  // node 1 is the centre, marked
    a.node_next[1] = 2;
    int center = 1, node = -1, nn = 2, row_len = 0;
    double d2 = -1;
    getnpm_(&m, &nn, a.x.data(), &center, &n_cell, &node, &d2, &row_len, a.coef.data(),
            a.cell_size.data(), a.grid_min.data(), a.radius_sq.data(), heads.data(),
            a.node_next.data(), a.work_rows.data(), a.search_work.data());
    EXPECT_EQ(node, 2);
    EXPECT_EQ(d2, 1.0);
  }
}

// Coefficient arrays of exactly 2^31 - 1 entries or just below (5, 9 and
// nq = 5 reals per node): the evaluators accept the node count and find
// node 1 at the point.
TEST(CountLimits, EvaluatorsAcceptNodeCountsAtTheLimit) {
  Arena a;
  a.unit_frame();
  const int n_cell = 1;
  double u = 0.5, big = 1.0;
  const std::size_t planar_n = 429496729, trivariate_n = 238609294;

  RESERVE_OR_SKIP(double, x, planar_n * 2);  // also the 2 x n matrix of m = 2
  RESERVE_OR_SKIP(double, y, planar_n);
  RESERVE_OR_SKIP(double, z, trivariate_n);
  RESERVE_OR_SKIP(double, f, planar_n);
  RESERVE_OR_SKIP(double, radius_sq, planar_n);
  RESERVE_OR_SKIP(double, coef, 5 * planar_n);
  RESERVE_OR_SKIP(int, node_next, planar_n);
  int head = 1;
  x[0] = x[1] = y[0] = z[0] = 0.5;
  f[0] = 6.0;
  radius_sq[0] = 1.0;
  node_next[0] = 1;

  int n = static_cast<int>(planar_n);
  EXPECT_EQ(qs2val_(&u, &u, &n, x.data(), y.data(), f.data(), &n_cell, &head, node_next.data(),
                    a.s(0), a.s(1), a.s(2), a.s(3), &big, radius_sq.data(), coef.data()),
            6.0);
  double value = 0, gx = 0, gy = 0, gz = 0;
  int status = -1;
  qs2grd_(&u, &u, &n, x.data(), y.data(), f.data(), &n_cell, &head, node_next.data(), a.s(0),
          a.s(1), a.s(2), a.s(3), &big, radius_sq.data(), coef.data(), &value, &gx, &gy, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(value, 6.0);

  int m = 2, row_len = 0;
  a.x_eval[0] = a.x_eval[1] = 0.5;
  EXPECT_EQ(qsmval_(&m, &n, a.x_eval.data(), x.data(), f.data(), &n_cell, &big, &row_len,
                    coef.data(), a.cell_size.data(), a.grid_min.data(), radius_sq.data(), &head,
                    node_next.data(), a.work_rows.data(), a.search_work.data()),
            6.0);

  n = static_cast<int>(trivariate_n);
  EXPECT_EQ(qs3val_(&u, &u, &u, &n, x.data(), y.data(), z.data(), f.data(), &n_cell, &head,
                    node_next.data(), a.grid_min.data(), a.cell_size.data(), &big,
                    radius_sq.data(), coef.data()),
            6.0);
  status = -1;
  qs3grd_(&u, &u, &u, &n, x.data(), y.data(), z.data(), f.data(), &n_cell, &head,
          node_next.data(), a.grid_min.data(), a.cell_size.data(), &big, radius_sq.data(),
          coef.data(), &value, &gx, &gy, &gz, &status);
  EXPECT_EQ(status, 0);
}

// Rows and rotations at the last positions of the largest work array, and
// a row from the last column of the largest coordinate matrix.
TEST(CountLimits, RowsAndRotationsReachTheLastPositions) {
  Arena a;
  RESERVE_OR_SKIP(double, work, std::size_t(kMax));
  // Two stretches of three entries ending at position 2^31 - 1.
  work[kMax - 3] = 1.0, work[kMax - 1] = 2.0;
  work[0] = 3.0;
  rotatem(a, work.data(), 3, 2147483645, 1);
  EXPECT_EQ(work[kMax - 3], 0.6 * 1.0 + 0.8 * 3.0);
  EXPECT_EQ(work[0], 0.6 * 3.0 - 0.8 * 1.0);
  EXPECT_EQ(work[kMax - 1], 0.6 * 2.0);

  // Nodes (0, 0) and (3, 4): row of six entries at positions 2^31 - 6 ...
  a.x[0] = a.x[1] = 0.0, a.x[2] = 3.0, a.x[3] = 4.0;
  a.f[0] = 1.0, a.f[1] = 2.0;
  work[kMax - 1] = kSentinel;
  setupm(a, work.data(), 2, 1, 2, 2147483642);
  const double w = ((10.0 - 5.0) / 10.0) / 5.0;  // weight at distance 5, radius 10
  EXPECT_EQ(work[kMax - 1], w * (2.0 - 1.0));       // right-hand side

  RESERVE_OR_SKIP(double, x, std::size_t(kMax) - 1);  // 2 x 1073741823
  const std::size_t last = std::size_t(kMax) - 3;  // column 1073741823
  x[last] = 3.0, x[last + 1] = 4.0;
  std::vector<double> row(6, kSentinel);
  int n_dim = 2, n = 3, center = 1073741823, other = 1, row_pos = 1, row_len = 0, cells = 1;
  double scale = 1.0, radius = 10.0;
  Reserved<double> values{std::size_t(center)};
  if (!values.ok()) GTEST_SKIP() << "cannot reserve the data values";
  values[0] = 1.0, values[center - 1] = 2.0;
  setupm_(&n_dim, &n, x.data(), values.data(), &center, &other, &scale, &scale, &radius, &row_pos,
          &row_len, &cells, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, row.data(),
          nullptr);
  EXPECT_EQ(row[5], w * (1.0 - 2.0));
}

}  // namespace
