// The fit of many value fields at once against the single-field fit of
// each field, node by node and bit for bit, in the three families; and the
// replay of a kept trace against the fit of the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mdim/fields.h"
#include "mdim/mdim.h"
#include "planar/fields.h"
#include "planar/fit.h"
#include "planar/grid.h"
#include "shared/fields.h"
#include "trivariate/fields.h"
#include "trivariate/fit.h"
#include "trivariate/grid.h"

namespace {

using tavik::Index;
using tavik::Int;
using tavik::Real;
using tavik::kFitOk;
using tavik::shared::FieldRows;
using tavik::shared::FieldTrace;

// Builds seeded random nodes and synthetic value fields, fits each node once for all fields
// together and once per field, and requires identical coefficients and radii. The same values are
// kept in two layouts: interleaved for the many-field fit, one vector per field for the single
// fit. In each family the cell grid must be filled before any fit, and node numbers passed to the
// fits start at 1. The m-dimensional test also records a trace and replays it. Comparison is by
// memory, so 0.0 and -0.0 differ while equal NaN patterns match.
bool same_bits(Real a, Real b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// d coordinates per node (column j at x[j * n]); n nodes uniform, or, with
// `clustered`, most of them in one tight cluster.
std::vector<Real> nodes(Index n, Index d, bool clustered, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<Real> u(0.0, 1.0);
  std::normal_distribution<Real> g(0.0, 0.02);
  std::vector<Real> x(n * d);
  for (Index k = 0; k < n; ++k) {
    // Every fifth node stays uniform, so 400 nodes give 80 spread out and 320 in a cluster around
    // 0.5 with deviation 0.02.
    const bool in_cluster = clustered && k % 5 != 0;
    for (Index j = 0; j < d; ++j) x[k + j * n] = in_cluster ? 0.5 + g(gen) : u(gen);
  }
  return x;
}

// F fields: values (F x n, field fastest) and the same by field (n each).
struct Fields {
  std::vector<Real> values;
  std::vector<std::vector<Real>> by_field;
};

// The fields differ strongly in scale: field 0 is a plain sine, field 1 the constant 2.5, and
// field 4 adds a cosine of amplitude 4000 along the last axis. This mix makes it likely that any
// influence of one field on another shows up.
Fields fields(const std::vector<Real>& x, Index n, Index d, Index n_fields) {
  Fields out{std::vector<Real>(n * n_fields), {}};
  for (Index f = 0; f < n_fields; ++f) {
    std::vector<Real> v(n);
    for (Index k = 0; k < n; ++k) {
      v[k] = f == 1 ? 2.5 : std::sin((f + 1) * x[k]) + std::cos((f + 2) * x[k + (d - 1) * n]) * 1e3 * f;
      // With five fields, field 2 at node index 3 sits at 2 + 5 * 3 = 17; the coefficient arrays
      // of the many-field fits use the same order.
      out.values[f + n_fields * k] = v[k];
    }
    out.by_field.push_back(v);
  }
  return out;
}

constexpr Index kFields = 5;

struct Case {
  Index n;
  bool clustered;
  bool on_lines = false;  // planar: nodes near four lines, so that most fits
                          // widen their fit radius and many end damped
};

// In the planar and trivariate tests twelve nodes leave at most 11 neighbours, which cuts the
// requested neighbour counts down to the limit. Only the planar test reads on_lines.
const Case kCases[] = {{400, false}, {400, true}, {12, false}, {400, false, true}};

TEST(FieldsFit, PlanarFieldsAreTheSingleFieldFits) {
  using namespace tavik::planar;
  for (const Case& c : kCases) {
    const Index n = c.n;
    std::vector<Real> x = nodes(n, 2, c.clustered, 11);
    if (c.on_lines) {
      std::mt19937 gen(5);
      std::uniform_real_distribution<Real> u(0.0, 1.0);
      // y takes the values 0, 0.25, 0.5 and 0.75 in turn, with a jitter of about 1e-9 at most that
      // keeps the nodes of a line from being exactly collinear. This must precede fields(), which
      // reads the last axis.
      for (Index k = 0; k < n; ++k) x[k + n] = 0.25 * static_cast<Real>(k % 4) + 1e-9 * u(gen);
    }
    const Fields v = fields(x, n, 2, kFields);
    const Int n_cell = 6;
    std::vector<Int> head(n_cell * n_cell), next(n);
    GridFrame grid;
    ASSERT_EQ(build_grid(n, x.data(), x.data() + n, n_cell, head.data(), next.data(), grid), 0);
    // A node is not its own neighbour, so n - 1 is the most there can be; for n = 12 both counts
    // below are at most 11 instead of 13 and 19.
    const Int limit = static_cast<Int>(std::min<Index>(n - 1, kCandidateCap));
    const Int n_fit = std::min(13, limit), n_weight = std::min(19, limit);
    std::vector<Real> work(16 * FieldRows::padded(kFields)), coef(kCoefPerNode * kFields);
    for (Int k = 1; k <= n; ++k) {
      Real rsq = 0.0;
      ASSERT_EQ(fit_node_fields(k, x.data(), x.data() + n, v.values.data(), kFields, limit, n_fit,
                                n_weight, n_cell, head.data(), next.data(), grid, &rsq,
                                coef.data(), work.data()),
                kFitOk);
      for (Index f = 0; f < kFields; ++f) {
        const NodeFit one = fit_node(k, x.data(), x.data() + n, v.by_field[f].data(), limit,
                                     n_fit, n_weight, n_cell, head.data(), next.data(), grid);
        ASSERT_EQ(one.status, kFitOk);
        // The radius comes out once for all fields, so it has to equal the radius of each
        // single-field fit: it may depend on the node positions but not on the values.
        EXPECT_TRUE(same_bits(rsq, one.radius_sq)) << "node " << k;
        for (Index e = 0; e < kCoefPerNode; ++e) {
          EXPECT_TRUE(same_bits(coef[f + kFields * e], one.coef[e]))
              << "n " << n << " node " << k << " field " << f << " coef " << e;
        }
      }
    }
  }
}

TEST(FieldsFit, TrivariateFieldsAreTheSingleFieldFits) {
  using namespace tavik::trivariate;
  for (const Case& c : kCases) {
    const Index n = c.n;
    const std::vector<Real> x = nodes(n, 3, c.clustered, 12);
    const Fields v = fields(x, n, 3, kFields);
    const Int n_cell = 4;
    std::vector<Int> head(n_cell * n_cell * n_cell), next(n);
    Real corner[3], extent[3];
    const Real *px = x.data(), *py = px + n, *pz = py + n;
    ASSERT_EQ(store_grid(n, px, py, pz, n_cell, head.data(), next.data(), corner, extent), 0);
    const Index limit = std::min<Index>(n - 1, max_candidates);
    const Int n_fit = static_cast<Int>(std::min<Index>(17, limit));
    const Int n_weight = static_cast<Int>(std::min<Index>(32, limit));
    std::vector<Real> work(22 * FieldRows::padded(kFields)), coef(9 * kFields);
    for (Index k = 1; k <= n; ++k) {
      Real rsq = 0.0;
      ASSERT_EQ(fit_node_fields(k, px, py, pz, v.values.data(), kFields, limit, n_fit, n_weight,
                                n_cell, head.data(), next.data(), corner, extent, &rsq,
                                coef.data(), work.data()),
                kFitOk);
      for (Index f = 0; f < kFields; ++f) {
        const NodeFit one = fit_node(k, px, py, pz, v.by_field[f].data(), limit, n_fit, n_weight,
                                     n_cell, head.data(), next.data(), corner, extent);
        ASSERT_EQ(one.status, kFitOk);
        EXPECT_TRUE(same_bits(rsq, one.radius_sq));
        for (Index e = 0; e < 9; ++e) {
          EXPECT_TRUE(same_bits(coef[f + kFields * e], one.coef[e]))
              << "n " << n << " node " << k << " field " << f << " coef " << e;
        }
      }
    }
  }
}

// The m-dimensional fit in 2 and 4 dimensions, and the replay of the trace
// of a one-field fit on all fields.
TEST(FieldsFit, MdimFieldsAndTheirReplayAreTheSingleFieldFits) {
  using namespace tavik::mdim;
  for (const Int d : {2, 4}) {
    for (const Case& c : kCases) {
      const Index n = c.n + (d == 4 ? 200 : 0);
      std::vector<Real> by_axis = nodes(n, d, c.clustered && d == 2, 13);
      std::vector<Real> x(d * n);  // one column per node
      for (Index k = 0; k < n; ++k) {
        // Turns one column per axis into one column per node: for d = 4 and n = 600, axis 1 of
        // node index 3 moves from 603 to 13. fields() below still takes the per-axis layout.
        for (Index j = 0; j < d; ++j) x[j + d * k] = by_axis[k + j * n];
      }
      const Fields v = fields(by_axis, n, d, kFields);
      const Int n_cell = 3;
      const Index row_len = row_length(d);
      const Index nq = row_len - 1;
      Index cells = 1;
      // n_cell to the power d: 9 cells in two dimensions, 81 in four.
      for (Int j = 0; j < d; ++j) cells *= n_cell;
      std::vector<Int> head(cells), next(n);
      std::vector<Real> size(d), gmin(d), work_rows(row_len * row_len), search(5 * d);
      ASSERT_EQ(store(d, static_cast<Int>(n), x.data(), n_cell, size.data(), gmin.data(),
                      head.data(), next.data()),
                kFitOk);
      // The struct holds pointers into the vectors above, and the fits in the loop all share
      // work_rows and search through it, so those vectors must not be resized while it is in use.
      const FitArrays a{nullptr, size.data(), gmin.data(), nullptr, head.data(), next.data(),
                        work_rows.data(), search.data()};
      const Index limit = std::min<Index>(n - 1, candidate_capacity);
      const Int n_fit = static_cast<Int>(std::min<Index>(nq + 8, limit));
      const Int n_weight = static_cast<Int>(std::min<Index>(nq + 12, limit));
      const Index padded = FieldRows::padded(kFields);
      std::vector<Real> work((2 * row_len + 1) * padded), coef(nq * kFields), replayed(nq * kFields);
      // The extra entry is for the node number pushed ahead of the recorded steps; trace_bound has
      // to cover the rest.
      std::vector<Real> single(nq), trace_store(tavik::shared::trace_bound(limit, nq, nq - d) + 1);
      for (Int k = 1; k <= n; ++k) {
        Real rsq = 0.0;
        ASSERT_EQ(fit_node_fields(k, d, static_cast<Int>(n), x.data(), v.values.data(), kFields,
                                  n_fit, n_weight, n_cell, limit, row_len, a, &rsq, coef.data(),
                                  work.data()),
                  kFitOk);
        // The trace of a fit of the first field alone.
        FieldTrace trace{trace_store.data(), static_cast<Index>(trace_store.size())};
        // The replay takes the node number from the first entry, so it has to be pushed before the
        // fit appends its steps.
        trace.push(k);
        Real rsq_traced = 0.0;
        ASSERT_EQ(fit_node_fields(k, d, static_cast<Int>(n), x.data(), v.by_field[0].data(), 1,
                                  n_fit, n_weight, n_cell, limit, row_len, a, &rsq_traced,
                                  single.data(), work.data(), &trace),
                  kFitOk);
        // An overflowed trace is incomplete and must not reach the replay.
        ASSERT_FALSE(trace.overflow);
        // The replay gets neither coordinates nor grid, only the trace and the values. Matching
        // all five fields from the trace of field 0 shows that the recorded steps do not depend on
        // the values they were recorded with.
        ASSERT_TRUE(tavik::shared::replay_node(trace_store.data(), trace_store.data() + trace.size,
                                               n, nq, kFields, v.values.data(), work.data(),
                                               replayed.data()));
        for (Index f = 0; f < kFields; ++f) {
          // Overwrites single, which until here held the result of the traced fit.
          const NodeFit one = fit_node(k, d, static_cast<Int>(n), x.data(), v.by_field[f].data(),
                                       n_fit, n_weight, n_cell, limit, row_len, a, single.data(),
                                       1);
          ASSERT_EQ(one.status, kFitOk);
          EXPECT_TRUE(same_bits(rsq, one.radius_sq));
          for (Index e = 0; e < nq; ++e) {
            EXPECT_TRUE(same_bits(coef[f + kFields * e], single[e]))
                << "d " << d << " n " << n << " node " << k << " field " << f << " coef " << e;
            EXPECT_TRUE(same_bits(replayed[f + kFields * e], single[e]))
                << "replay d " << d << " node " << k << " field " << f << " coef " << e;
          }
        }
      }
    }
  }
}

// A trace that does not read as one is refused, whatever it holds.
TEST(FieldsReplay, MalformedTracesAreRefused) {
  // Sized for the call below: two fields, n = 3 and five coefficients per field. From the fourth
  // row on the traces open with the valid node 1, so the refusal has to come from what follows it.
  std::vector<Real> values(2 * 3, 1.0), work(64), coef(2 * 5);
  const std::vector<std::vector<Real>> bad = {
      {},                                  // no node
      {0.0},                               // node 0
      {4.0},                               // node beyond n
      {1.0, 0.5},                          // not a whole code
      {1.0, FieldRows::op_code(FieldRows::kRow, 9, 2), 1.0},     // slot out of range
      {1.0, FieldRows::op_code(FieldRows::kRow, 0, 7), 1.0},     // node out of range
      {1.0, FieldRows::op_code(FieldRows::kRotate, 1, 1), 0.6, 0.8},  // one slot twice
      {1.0, FieldRows::op_code(FieldRows::kSolve, 5, 3), 1.0, 1.0},   // triangle cut short
      {1.0, FieldRows::op_code(FieldRows::kZero, 0, 0)},          // no solve
      {1.0, -4.0},                         // negative code
  };
  for (const auto& t : bad) {
    EXPECT_FALSE(tavik::shared::replay_node(t.data(), t.data() + t.size(), 3, 5, 2, values.data(),
                                            work.data(), coef.data()));
  }
}

}  // namespace
