// The numerical routines run concurrently on disjoint arguments, and
// evaluations share one fit: several threads fit their own copies of a data
// set and evaluate a fit that all of them read, and every result must have
// the bits of the same work done on one thread. Built with ThreadSanitizer
// (TAVIK_TSAN), any data race between the threads is reported as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "grid/registration.h"
#include "mdim/registration.h"
#include "planar/registration.h"
#include "trivariate/registration.h"

namespace {

// Runs the fitting, evaluation and weight routines on kThreads threads at once and compares the
// results bit for bit with ones computed beforehand on the calling thread. Planar, Trivariate and
// Mdim each hold a fixed data set whose const fit() and evaluate() write only to local storage, so
// one object can serve every thread. fits_and_shared_evaluations takes the reference first, then
// starts threads that read one shared fit and also build their own. Threads store results in
// elements of vectors sized in advance, and the checks run after the join.
constexpr int kThreads = 4;

// The generator is local and seeded by the caller, so equal arguments give equal data and no
// random state is shared.
std::vector<double> uniform(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> v(n);
  for (double& e : v) e = u(gen);
  return v;
}

// Stricter than ==: 0.0 and -0.0 differ here, while NaNs with equal bits match. The size test
// comes first so that memcmp never reads past the shorter vector.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Runs work(t) for t = 0..kThreads-1 on as many threads at once.
void on_threads(const std::function<void(int)>& work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  // Joining before the return keeps the caller's locals, which work captures by reference, alive
  // while threads use them, and makes their writes visible to the checks that follow.
  for (auto& th : threads) th.join();
}

// Planar data set, its fit arrays, and the values and gradients at points.
struct Planar {
  int n = 150, n_fit = 13, n_weight = 19, n_cell = 7, n_eval = 60;
  // The literal lengths must agree with n and n_eval above. Each array has its own seed, so the
  // coordinates are not copies of one another.
  std::vector<double> x = uniform(150, 1), y = uniform(150, 2), f, xe = uniform(60, 3),
                      ye = uniform(60, 4);
  Planar() {
    for (int k = 0; k < n; ++k) f.push_back(std::sin(3 * x[k]) * std::cos(2 * y[k]));
  }
  struct Fit {
    std::vector<int> head, next;
    // The five frame entries go to qshep2_ one by one, and the evaluators must get them in the
    // same order.
    std::vector<double> frame = std::vector<double>(5), rsq, coef;
    int status = -1;
  };
  // Sizes follow from the counts: 7 * 7 = 49 cell heads, 150 links and radii, and 5 * 150 = 750
  // coefficients.
  Fit fit() const {
    Fit r;
    r.head.resize(n_cell * n_cell);
    r.next.resize(n);
    r.rsq.resize(n);
    r.coef.resize(5 * n);
    qshep2_(&n, x.data(), y.data(), f.data(), &n_fit, &n_weight, &n_cell, r.head.data(),
            r.next.data(), &r.frame[0], &r.frame[1], &r.frame[2], &r.frame[3], &r.frame[4],
            r.rsq.data(), r.coef.data(), &r.status);
    return r;
  }
  // Values, then x and y derivatives, at every point.
  std::vector<double> evaluate(const Fit& r) const {
    std::vector<double> out;
    for (int i = 0; i < n_eval; ++i) {
      out.push_back(qs2val_(&xe[i], &ye[i], &n, x.data(), y.data(), f.data(), &n_cell,
                            r.head.data(), r.next.data(), &r.frame[0], &r.frame[1],
                            &r.frame[2], &r.frame[3], &r.frame[4], r.rsq.data(),
                            r.coef.data()));
      double v, gx, gy;
      int st;
      qs2grd_(&xe[i], &ye[i], &n, x.data(), y.data(), f.data(), &n_cell, r.head.data(),
              r.next.data(), &r.frame[0], &r.frame[1], &r.frame[2], &r.frame[3], &r.frame[4],
              r.rsq.data(), r.coef.data(), &v, &gx, &gy, &st);
      // The status is stored as a double so that the bit comparison covers it too. Each point adds
      // five entries, 300 for the 60 points.
      out.insert(out.end(), {v, gx, gy, static_cast<double>(st)});
    }
    return out;
  }
};

// Same scheme as Planar with a third coordinate: 4^3 = 64 cell heads and 9 coefficients per node.
// Here evaluate() adds six entries per point, since the gradient has three parts.
struct Trivariate {
  int n = 160, n_fit = 17, n_weight = 32, n_cell = 4, n_eval = 40;
  std::vector<double> x = uniform(160, 5), y = uniform(160, 6), z = uniform(160, 7), f,
                      xe = uniform(40, 8), ye = uniform(40, 9), ze = uniform(40, 10);
  Trivariate() {
    for (int k = 0; k < n; ++k) f.push_back(x[k] * y[k] + std::exp(-z[k]));
  }
  struct Fit {
    std::vector<int> head, next;
    std::vector<double> gmin = std::vector<double>(3), size = std::vector<double>(3), rsq, coef;
    double rmax = 0;
    int status = -1;
  };
  Fit fit() const {
    Fit r;
    r.head.resize(n_cell * n_cell * n_cell);
    r.next.resize(n);
    r.rsq.resize(n);
    r.coef.resize(9 * n);
    qshep3_(&n, x.data(), y.data(), z.data(), f.data(), &n_fit, &n_weight, &n_cell,
            r.head.data(), r.next.data(), r.gmin.data(), r.size.data(), &r.rmax, r.rsq.data(),
            r.coef.data(), &r.status);
    return r;
  }
  std::vector<double> evaluate(const Fit& r) const {
    std::vector<double> out;
    for (int i = 0; i < n_eval; ++i) {
      out.push_back(qs3val_(&xe[i], &ye[i], &ze[i], &n, x.data(), y.data(), z.data(),
                            f.data(), &n_cell, r.head.data(), r.next.data(), r.gmin.data(),
                            r.size.data(), &r.rmax, r.rsq.data(), r.coef.data()));
      double v, gx, gy, gz;
      int st;
      qs3grd_(&xe[i], &ye[i], &ze[i], &n, x.data(), y.data(), z.data(), f.data(), &n_cell,
              r.head.data(), r.next.data(), r.gmin.data(), r.size.data(), &r.rmax,
              r.rsq.data(), r.coef.data(), &v, &gx, &gy, &gz, &st);
      out.insert(out.end(), {v, gx, gy, gz, static_cast<double>(st)});
    }
    return out;
  }
};

// Four-dimensional data; each evaluation thread brings its own search_work.
struct Mdim {
  // The counts depend on m: row_len is (4 + 1)(4 + 2) / 2 = 15, and each node has row_len - 1 = 14
  // coefficients. A change of m also means changing the literal sizes below.
  int m = 4, n = 120, n_fit = 20, n_weight = 25, n_cell = 3, n_eval = 30, row_len = 15;
  std::vector<double> x = uniform(4 * 120, 11), f, xe = uniform(4 * 30, 12);
  Mdim() {
    for (int k = 0; k < n; ++k) {
      // Coordinates are stored node by node, so node k occupies x[4k] to x[4k + 3].
      const double* p = &x[4 * k];
      f.push_back(p[0] * p[1] - p[2] + std::cos(p[3]));
    }
  }
  struct Fit {
    std::vector<int> head, next;
    std::vector<double> coef, size = std::vector<double>(4), gmin = std::vector<double>(4), rsq,
                              work = std::vector<double>(15 * 15),
                              search = std::vector<double>(20);
    double rmax = 0;
    int status = -1;
  };
  Fit fit() const {
    Fit r;
    // One head per cell: n_cell^m = 3^4 = 81.
    r.head.resize(81);
    r.next.resize(n);
    r.coef.resize(n * 14);
    r.rsq.resize(n);
    qshepm_(&m, &n, x.data(), f.data(), &n_fit, &n_weight, &n_cell, &r.rmax, &r.status,
            &row_len, r.coef.data(), r.size.data(), r.gmin.data(), r.rsq.data(), r.head.data(),
            r.next.data(), r.work.data(), r.search.data());
    return r;
  }
  std::vector<double> evaluate(const Fit& r) const {
    // The scratch of 3 m = 12 reals is local because the fit may be shared; using r.search instead
    // would make threads write to the same array.
    std::vector<double> out, scratch(3 * m);
    int rl = 0;
    for (int i = 0; i < n_eval; ++i) {
      out.push_back(qsmval_(&m, &n, &xe[4 * i], x.data(), f.data(), &n_cell, &r.rmax, &rl,
                            r.coef.data(), r.size.data(), r.gmin.data(), r.rsq.data(),
                            r.head.data(), r.next.data(), nullptr, scratch.data()));
    }
    return out;
  }
  // The batch entry point, with its heap buffer.
  std::vector<double> batch() const {
    // Fit serves here only as storage for shepqm_, which fits and evaluates in one call. Being
    // local, it keeps simultaneous batches apart.
    Fit r;
    r.head.resize(81);
    r.next.resize(n);
    r.coef.resize(n * 14);
    r.rsq.resize(n);
    std::vector<double> out(n_eval);
    int rl = row_len;
    shepqm_(&m, &n, x.data(), f.data(), &n_eval, xe.data(), out.data(), &n_fit, &n_weight,
            &n_cell, &r.rmax, &r.status, &rl, r.coef.data(), r.size.data(), r.gmin.data(),
            r.rsq.data(), r.head.data(), r.next.data(), r.work.data(), r.search.data());
    // The status becomes entry 31, after the 30 values, so same_bits compares it as well.
    out.push_back(r.status);
    return out;
  }
};

template <class Family>
void fits_and_shared_evaluations(const Family& data) {
  const auto reference_fit = data.fit();
  // A failed assertion leaves only this helper; the calling test goes on with its next statement.
  ASSERT_EQ(reference_fit.status, 0);
  const auto reference_values = data.evaluate(reference_fit);

  // One fit that every thread evaluates, and one fit per thread.
  const auto shared = data.fit();
  // Sized before the threads start, so each one assigns to its own element t and no vector
  // reallocates meanwhile.
  std::vector<decltype(data.fit())> own(kThreads);
  std::vector<std::vector<double>> values(kThreads), own_values(kThreads);
  // Evaluating the shared fit comes first, so some threads may still be reading it while others
  // are already fitting from the same data.
  on_threads([&](int t) {
    values[t] = data.evaluate(shared);
    own[t] = data.fit();
    own_values[t] = data.evaluate(own[t]);
  });
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(same_bits(values[t], reference_values)) << "thread " << t;
    EXPECT_TRUE(same_bits(own_values[t], reference_values)) << "thread " << t;
    EXPECT_EQ(own[t].status, 0);
    // The fields compared here are those that all three Fit types have; the frame, cell sizes and
    // largest radius enter only through the evaluated values.
    EXPECT_EQ(own[t].next, reference_fit.next);
    EXPECT_EQ(own[t].head, reference_fit.head);
    EXPECT_TRUE(same_bits(own[t].coef, reference_fit.coef));
    EXPECT_TRUE(same_bits(own[t].rsq, reference_fit.rsq));
  }
}

TEST(Concurrency, PlanarFitsAndSharedEvaluations) { fits_and_shared_evaluations(Planar()); }

TEST(Concurrency, TrivariateFitsAndSharedEvaluations) {
  fits_and_shared_evaluations(Trivariate());
}

TEST(Concurrency, MdimFitsSharedEvaluationsAndBatches) {
  // One const object serves both the shared evaluations and the batches, so all threads read the
  // same nodes and values.
  const Mdim data;
  fits_and_shared_evaluations(data);
  const auto reference = data.batch();
  std::vector<std::vector<double>> got(kThreads);
  on_threads([&](int t) { got[t] = data.batch(); });
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(same_bits(got[t], reference)) << t;
}

// The weight routines, splinterp_ with its heap scratch, on shared levels.
TEST(Concurrency, WeightRoutinesOnSharedLevels) {
  std::vector<double> lev(25);
  // The levels stay strictly increasing, since the sine term changes by less than 0.3 per step.
  // The last is about 23.73, so the points 23.9 and 24.0 lie beyond it, while 0.0 falls exactly on
  // the first.
  for (int i = 0; i < 25; ++i) lev[i] = i + 0.3 * std::sin(i);
  const std::vector<double> points = {0.0, 0.5, 3.7, 12.25, 23.9, 24.0};
  // Only lev and points are shared; w, work and the counters belong to each call. The result has 2
  // methods * 3 derivatives * 6 points * 2 routines * 25 weights = 1800 entries.
  auto weights = [&]() {
    std::vector<double> out, w(25), work(75);
    int n = 25;
    for (int method = 0; method <= 1; ++method) {
      for (int deriv = 0; deriv <= 2; ++deriv) {
        for (double p : points) {
          alterp_(&method, &n, lev.data(), &p, &deriv, w.data(), work.data());
          // Copied out at once because splinterp_ is handed the same w next.
          out.insert(out.end(), w.begin(), w.end());
          splinterp_(&method, &n, lev.data(), &p, &deriv, w.data());
          out.insert(out.end(), w.begin(), w.end());
        }
      }
    }
    return out;
  };
  const auto reference = weights();
  std::vector<std::vector<double>> got(kThreads);
  on_threads([&](int t) { got[t] = weights(); });
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(same_bits(got[t], reference)) << t;
}

}  // namespace
