// Prepared axes and the support-box reduction: the axis weights are the bits
// of the 1-D routines (splinterp_ for linear and natural, alterp_ on mapped
// levels for cubic), and evaluate_points gives the bits of the full
// reduction of the weight driver, also with missing values outside the
// box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "grid/axis_weights.h"
#include "grid/cubic_double.h"
#include "grid/levels.h"
#include "grid/registration.h"
#include "grid/tensor_eval.h"

namespace {

using tavik::Index;
using tavik::grid::Axis;
using tavik::grid::AxisMethod;
using tavik::grid::AxisSupport;
using Vec = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The weights of the routines, with the documented mapping for cubic.
Vec routine_weights(AxisMethod method, const Vec& lev, double x, int deriv) {
  const int n = static_cast<int>(lev.size());
  Vec w(lev.size(), -7.0);
  if (method == AxisMethod::cubic) {
    const double centre = 0.5 * lev.front() + 0.5 * lev.back();
    const double half = 0.5 * lev.back() - 0.5 * lev.front();
    Vec scaled(lev.size()), work(3 * lev.size());
    for (size_t k = 0; k < lev.size(); ++k) scaled[k] = (lev[k] - centre) / half;
    const double xs = (x - centre) / half;
    const int one = 1;
    alterp_(&one, &n, scaled.data(), &xs, &deriv, w.data(), work.data());
    if (deriv > 0) {
      for (double& v : w) v = v / half;
    }
  } else {
    const int code = method == AxisMethod::natural ? 1 : 0;
    splinterp_(&code, &n, lev.data(), &x, &deriv, w.data());
  }
  return w;
}

// An axis with its own storage; natural rows solved for the given points.
struct TestAxis {
  Axis axis;
  Vec block, rows;
  std::vector<Index> slots;
  TestAxis(AxisMethod method, const Vec& lev, int deriv, const Vec& points) {
    const Index n = static_cast<Index>(lev.size());
    block.assign(static_cast<size_t>(tavik::grid::axis_reals(method, n)), 0.0);
    tavik::grid::bind_axis(axis, method, deriv, n, lev.data(), block.data());
    if (method == AxisMethod::cubic) {
      EXPECT_TRUE(tavik::grid::prepare_cubic_axis(axis));
    }
    if (method == AxisMethod::cubic_double) {
      EXPECT_TRUE(tavik::grid::prepare_double_axis(axis));
    }
    if (method == AxisMethod::natural) {
      tavik::grid::prepare_natural_axis(axis);
      slots.assign(lev.size(), -1);
      axis.row_slot = slots.data();
      for (double x : points) tavik::grid::mark_natural_rows(axis, x);
      rows.assign(static_cast<size_t>(tavik::grid::number_natural_rows(axis) * n), 0.0);
      axis.rows = rows.data();
      tavik::grid::solve_natural_rows(axis);
    }
  }
};

Vec random_levels(std::mt19937& gen, int n) {
  std::uniform_real_distribution<double> gap(0.05, 2.0);
  Vec lev(n);
  lev[0] = std::uniform_real_distribution<double>(-10, 10)(gen);
  for (int k = 1; k < n; ++k) lev[k] = lev[k - 1] + gap(gen);
  return lev;
}

Vec test_points(std::mt19937& gen, const Vec& lev, int count) {
  std::uniform_real_distribution<double> pick(lev.front(), lev.back());
  Vec x{lev.front(), lev.back(), lev[lev.size() / 2]};
  for (int p = 0; p < count; ++p) x.push_back(pick(gen));
  return x;
}

TEST(IntervalSearch, BisectionAndGuessFindTheLinearScansInterval) {
  std::mt19937 gen(61);
  struct Levels {
    const char* name;
    Vec lev;
  };
  std::vector<Levels> cases;
  Vec even(200), lonlat(300), clustered(150);
  for (int k = 0; k < 200; ++k) even[k] = k;
  for (int k = 0; k < 300; ++k) lonlat[k] = 5.0 + k / 120.0;
  for (int k = 0; k < 150; ++k) clustered[k] = k < 140 ? 1e-6 * k : 1e3 * (k - 139);
  cases.push_back({"even", even});
  cases.push_back({"lonlat", lonlat});
  cases.push_back({"clustered", clustered});
  cases.push_back({"random", random_levels(gen, 77)});
  cases.push_back({"two", {0.0, 1.0}});
  for (const Levels& c : cases) {
    const Index n = static_cast<Index>(c.lev.size());
    const tavik::Vec1<const double> lev(c.lev.data());
    const double scale = static_cast<double>(n - 1) / (c.lev.back() - c.lev.front());
    Vec xs = test_points(gen, c.lev, 500);
    xs.insert(xs.end(), c.lev.begin(), c.lev.end());
    xs.insert(xs.end(), {c.lev.front() - 1.0, c.lev.back() + 1.0, kNaN});
    for (double x : xs) {
      const Index want = tavik::grid::find_interval(n, lev, x);
      EXPECT_EQ(tavik::grid::find_interval_sorted(n, lev, x), want) << c.name << " " << x;
      EXPECT_EQ(tavik::grid::find_interval_guessed(n, lev, x, scale), want) << c.name << " " << x;
    }
  }
}

// The cubic weights come from a window of levels around the point; the
// bits must be those of the solve over all levels on any spacing (even,
// slowly and abruptly varying widths), at every distance from the ends.
TEST(AxisWeights, CubicWindowGivesTheFullSolvesBits) {
  std::mt19937 gen(77);
  struct Levels {
    const char* name;
    Vec lev;
  };
  std::vector<Levels> cases;
  Vec even(2000), lonlat(1405), graded(600), jumps(800), random = random_levels(gen, 3000);
  for (int k = 0; k < 2000; ++k) even[k] = k;
  for (int k = 0; k < 1405; ++k) lonlat[k] = 5.0 + k / 120.0;
  graded[0] = 0.0;
  for (int k = 1; k < 600; ++k) graded[k] = graded[k - 1] + std::pow(1.02, k);
  jumps[0] = 0.0;
  for (int k = 1; k < 800; ++k) jumps[k] = jumps[k - 1] + ((k / 7) % 2 ? 1e-3 : 1.0);
  cases.push_back({"even", even});
  cases.push_back({"lonlat", lonlat});
  cases.push_back({"graded", graded});
  cases.push_back({"jumps", jumps});
  cases.push_back({"random", random});
  for (const Levels& c : cases) {
    const Index n = static_cast<Index>(c.lev.size());
    Vec xs = test_points(gen, c.lev, 60);
    for (Index k = 0; k < 30; ++k) {
      // levels and points just inside them, at both ends
      for (Index at : {k, n - 1 - k}) {
        xs.push_back(c.lev[at]);
        if (at + 1 < n) xs.push_back(c.lev[at] + 1e-9 * (c.lev[at + 1] - c.lev[at]));
        if (at > 0) xs.push_back(c.lev[at] - 0.5 * (c.lev[at] - c.lev[at - 1]));
      }
    }
    for (int deriv = 0; deriv <= 1; ++deriv) {
      TestAxis prepared(AxisMethod::cubic, c.lev, deriv, xs);
      EXPECT_TRUE(prepared.axis.window_ready) << c.name;
      for (double x : xs) {
        const Vec want = routine_weights(AxisMethod::cubic, c.lev, x, deriv);
        const AxisSupport got = tavik::grid::axis_weights(prepared.axis, x);
        for (Index k = 0; k < n; ++k) {
          const bool in = k >= got.first && k < got.first + got.count;
          const double w = in ? got.weights[k - got.first] : 0.0;
          ASSERT_TRUE(in ? same_bits(w, want[k]) : want[k] == 0.0)
              << c.name << " deriv=" << deriv << " x=" << x << " k=" << k << ": " << w
              << " vs " << want[k];
        }
      }
    }
  }
}

TEST(AxisWeights, SameBitsAsTheRoutines) {
  std::mt19937 gen(501);
  for (AxisMethod method : {AxisMethod::linear, AxisMethod::cubic, AxisMethod::natural}) {
    for (int n : {2, 3, 4, 9, 40, 150}) {
      if (method == AxisMethod::natural && n < 3) continue;
      const Vec lev = random_levels(gen, n);
      const Vec points = test_points(gen, lev, 12);
      for (int deriv = 0; deriv <= (method == AxisMethod::natural ? 2 : 1); ++deriv) {
        TestAxis prepared(method, lev, deriv, points);
        for (double x : points) {
          const Vec want = routine_weights(method, lev, x, deriv);
          const AxisSupport got = tavik::grid::axis_weights(prepared.axis, x);
          for (Index k = 0; k < n; ++k) {
            const bool in = k >= got.first && k < got.first + got.count;
            const double w = in ? got.weights[k - got.first] : 0.0;
            EXPECT_TRUE(in ? same_bits(w, want[k]) : want[k] == 0.0)
                << static_cast<int>(method) << " n=" << n << " deriv=" << deriv << " x=" << x
                << " k=" << k << ": " << w << " vs " << want[k];
          }
        }
      }
    }
  }
}

// Widths that grow or jump make the weights decay slowly on one side, and
// many levels let z underflow; the weights and the elimination steps left
// out must still give exactly what alterp_ gives.
TEST(AxisWeights, CubicWeightsLeftOutAreZerosOfTheRoutine) {
  std::mt19937 gen(808);
  // long: z underflows to exact zeros far from the interval, where the
  // elimination stops.
  Vec growing(300), jumping(200), long_even(1500);
  for (int k = 0; k < 1500; ++k) long_even[k] = 5.0 + k / 120.0;
  growing[0] = 0.0;
  for (int k = 1; k < 300; ++k) growing[k] = growing[k - 1] + std::pow(1.04, k);
  for (int k = 0; k < 200; ++k) jumping[k] = k < 100 ? 0.01 * k : 1.0 + 50.0 * (k - 99);
  for (const Vec& lev : {growing, jumping, long_even}) {
    Vec points = test_points(gen, lev, 40);
    points.insert(points.end(), {lev[1], lev[lev.size() - 2], lev[0] + 1e-9});
    for (int deriv : {0, 1}) {
      TestAxis prepared(AxisMethod::cubic, lev, deriv, points);
      for (double x : points) {
        const Vec want = routine_weights(AxisMethod::cubic, lev, x, deriv);
        const AxisSupport got = tavik::grid::axis_weights(prepared.axis, x);
        for (Index k = 0; k < static_cast<Index>(lev.size()); ++k) {
          const bool in = k >= got.first && k < got.first + got.count;
          EXPECT_TRUE(in ? same_bits(got.weights[k - got.first], want[k]) : want[k] == 0.0)
              << "x=" << x << " k=" << k;
        }
      }
    }
  }
}

TEST(AxisWeights, CubicSupportShrinksToTheNonZeroWeights) {
  Vec lev(200);
  for (int k = 0; k < 200; ++k) lev[k] = 0.25 * k;
  TestAxis prepared(AxisMethod::cubic, lev, 0, {});
  const AxisSupport s = tavik::grid::axis_weights(prepared.axis, 24.6);
  EXPECT_LT(s.count, 40);
  EXPECT_LE(s.first, 98);
  EXPECT_GE(s.first + s.count, 100);
  EXPECT_NE(s.weights[0], 0.0);
  EXPECT_NE(s.weights[s.count - 1], 0.0);
}

// The weight driver's reduction over the whole grid with full weight vectors.
double full_reduction(const Vec& values, const std::vector<Vec>& levels, const std::vector<Vec>& w) {
  const int d = static_cast<int>(levels.size());
  std::vector<Index> n_star(d + 1, 1);
  for (int t = 0; t < d; ++t) n_star[t + 1] = n_star[t] * static_cast<Index>(levels[t].size());
  Vec s = values;
  for (int t = d - 1; t >= 0; --t) {
    for (Index l = 0; l < n_star[t]; ++l) {
      double sum = 0.0;
      for (size_t m = 0; m < levels[t].size(); ++m) sum += w[t][m] * s[l + m * n_star[t]];
      s[l] = sum;
    }
  }
  return s[0];
}

struct TestGrid {
  std::vector<Vec> levels;
  Vec values;
  std::vector<TestAxis> axes;
  std::vector<Axis> axis_views;
  Vec buffer_a, buffer_b, batch;
  tavik::grid::GridEvaluation eval;

  TestGrid(std::mt19937& gen, int d, AxisMethod method, int n_max, const Vec& points, Index n_out)
      : TestGrid(draw_levels(gen, d, n_max), gen, method, points, n_out) {}

  static std::vector<Vec> draw_levels(std::mt19937& gen, int d, int n_max) {
    std::vector<Vec> drawn;
    for (int t = 0; t < d; ++t) {
      drawn.push_back(random_levels(gen, 3 + static_cast<int>(gen() % (n_max - 2))));
    }
    return drawn;
  }

  // Random values on the given levels; every point is reduced side by side
  // with others where that pays (see use_batch()).
  TestGrid(std::vector<Vec> lev, std::mt19937& gen, AxisMethod method, const Vec& points,
           Index n_out)
      : levels(std::move(lev)) {
    const int d = static_cast<int>(levels.size());
    Index total = 1;
    for (const Vec& l : levels) total *= static_cast<Index>(l.size());
    std::normal_distribution<double> normal;
    values.resize(static_cast<size_t>(total));
    for (double& v : values) v = normal(gen);
    for (int t = 0; t < d; ++t) {
      Vec column(points.begin() + t * n_out, points.begin() + (t + 1) * n_out);
      axes.emplace_back(method, levels[t], static_cast<int>(t % 2), column);
    }
    for (auto& a : axes) axis_views.push_back(a.axis);
    eval.d = d;
    eval.values = values.data();
    eval.n_star[0] = 1;
    for (int t = 0; t < d; ++t) eval.n_star[t + 1] = eval.n_star[t] * static_cast<Index>(levels[t].size());
    eval.axes = axis_views.data();
    const Index capacity = tavik::grid::box_capacity(eval.axes, d);
    buffer_a.resize(static_cast<size_t>(capacity));
    buffer_b.resize(static_cast<size_t>(capacity));
    eval.buffer_a = buffer_a.data();
    eval.buffer_b = buffer_b.data();
    eval.fill = -99.0;
    eval.missing = kNaN;
    batch.resize(static_cast<size_t>(tavik::grid::batch_reals(eval.axes, d)));
    use_batch(true);
  }

  void use_batch(bool on) { eval.batch = on && !batch.empty() ? batch.data() : nullptr; }
};

Vec random_points(std::mt19937& gen, int d, Index n_out, std::mt19937 level_gen, int n_max) {
  // The levels that TestGrid will draw from level_gen, to place points inside.
  Vec points(static_cast<size_t>(n_out * d));
  for (int t = 0; t < d; ++t) {
    const Vec lev = random_levels(level_gen, 3 + static_cast<int>(level_gen() % (n_max - 2)));
    const Vec x = test_points(gen, lev, static_cast<int>(n_out) - 3);
    for (Index i = 0; i < n_out; ++i) points[i + t * n_out] = x[i];
  }
  return points;
}

TEST(GridEvaluation, SameBitsAsTheFullReduction) {
  for (AxisMethod method : {AxisMethod::linear, AxisMethod::cubic, AxisMethod::natural}) {
    for (int d = 1; d <= 4; ++d) {
      const int n_max = d <= 2 ? 30 : 7;
      const Index n_out = 20;
      std::mt19937 level_gen(900 + d);
      std::mt19937 point_gen(77 + d);
      const Vec points = random_points(point_gen, d, n_out, level_gen, n_max);
      std::mt19937 grid_gen(900 + d);
      TestGrid grid(grid_gen, d, method, n_max, points, n_out);
      // every vector width of the reduction the processor has
      for (int lanes : {1, 2, 4, 8}) {
        grid.eval.max_lanes = lanes;
        Vec out(static_cast<size_t>(n_out));
        tavik::grid::evaluate_points(grid.eval, points.data(), n_out, 0, n_out, out.data());
        for (Index i = 0; i < n_out; ++i) {
          std::vector<Vec> w;
          for (int t = 0; t < d; ++t) {
            w.push_back(routine_weights(method, grid.levels[t], points[i + t * n_out], t % 2));
          }
          const double want = full_reduction(grid.values, grid.levels, w);
          EXPECT_TRUE(same_bits(out[i], want))
              << static_cast<int>(method) << " d=" << d << " lanes=" << lanes << " i=" << i
              << ": " << out[i] << " vs " << want;
        }
      }
    }
  }
}

TEST(GridEvaluation, MissingValuesOnlyMatterInsideTheBox) {
  const std::vector<Vec> levels{{0, 1, 2, 3}, {0, 1, 2}};
  Vec values(12);
  for (int k = 0; k < 12; ++k) values[k] = k;
  values[3 + 4 * 2] = kNaN;  // level (3, 2)
  const Vec points{0.5, 2.5, 3.0, 1.0, -1.0, kNaN,   // first coordinates
                   0.5, 1.5, 2.0, 2.0, 1.0, 1.0};    // second coordinates
  std::vector<TestAxis> axes;
  for (const Vec& lev : levels) axes.emplace_back(AxisMethod::linear, lev, 0, Vec{});
  std::vector<Axis> views{axes[0].axis, axes[1].axis};
  Vec a(4), b(4);
  tavik::grid::GridEvaluation eval{};
  eval.d = 2;
  eval.values = values.data();
  eval.n_star[0] = 1;
  eval.n_star[1] = 4;
  eval.n_star[2] = 12;
  eval.axes = views.data();
  eval.buffer_a = a.data();
  eval.buffer_b = b.data();
  eval.fill = -99.0;
  eval.missing = -1.0;
  Vec out(6);
  tavik::grid::evaluate_points(eval, points.data(), 6, 0, 6, out.data());
  EXPECT_EQ(out[0], 0.5 + 4 * 0.5);  // far from the missing value
  EXPECT_EQ(out[1], -1.0);           // (2.5, 1.5) touches (3, 2)
  EXPECT_EQ(out[2], -1.0);           // at the missing level itself
  EXPECT_EQ(out[3], 1.0 + 4 * 2.0);  // (1, 2): its weight on level 3 is 0
  EXPECT_EQ(out[4], -99.0);          // outside
  EXPECT_EQ(out[5], -1.0);           // not finite
}

// Cubic points reduced side by side over the union of their boxes: a
// missing value that only some of the boxes hold reaches the others through
// zero weights, and those points are reduced again alone. Either way every
// value has the bits of the point reduced alone.
TEST(GridEvaluation, PointsSideBySideKeepTheBitsOfPointsAlone) {
  struct Case {
    const char* name;
    std::vector<Index> n;  // levels per dimension
    Index missing;         // position of a missing value, or -1
  };
  const std::vector<Case> cases{
      {"finite 5-D", {5, 6, 5, 4, 5}, -1},
      {"finite 3-D", {9, 8, 10}, -1},
      {"missing value at one end of a long axis", {40, 6, 5}, 39},
      {"boxes that do not coincide", {120, 5, 4}, -1},
      {"missing value in the middle", {7, 6, 5}, 3 + 7 * 3 + 42 * 2},
  };
  for (const Case& c : cases) {
    std::mt19937 gen(4242);
    std::vector<Vec> levels;
    for (Index n : c.n) levels.push_back(random_levels(gen, static_cast<int>(n)));
    const int d = static_cast<int>(levels.size());
    const Index n_out = 61;  // batches of 8 and a rest
    Vec points(static_cast<size_t>(n_out * d));
    for (int t = 0; t < d; ++t) {
      const Vec x = test_points(gen, levels[t], static_cast<int>(n_out) - 3);
      for (Index i = 0; i < n_out; ++i) points[i + t * n_out] = x[i];
    }
    TestGrid grid(levels, gen, AxisMethod::cubic, points, n_out);
    if (c.missing >= 0) grid.values[c.missing] = kNaN;
    Vec together(static_cast<size_t>(n_out)), alone(static_cast<size_t>(n_out));
    ASSERT_FALSE(grid.batch.empty()) << c.name;
    tavik::grid::evaluate_points(grid.eval, points.data(), n_out, 0, n_out, together.data());
    grid.use_batch(false);
    tavik::grid::evaluate_points(grid.eval, points.data(), n_out, 0, n_out, alone.data());
    int finite = 0;
    for (Index i = 0; i < n_out; ++i) {
      EXPECT_TRUE(same_bits(together[i], alone[i]))
          << c.name << " i=" << i << ": " << together[i] << " vs " << alone[i];
      finite += std::isfinite(alone[i]) ? 1 : 0;
    }
    // a missing value reaches some points and not others
    EXPECT_GT(finite, 0) << c.name;
    EXPECT_EQ(finite < n_out, c.missing >= 0) << c.name;
  }
}

// cubic_double: the grid of values and slopes, read through four weights
// per dimension, gives the tensor product of the cardinal weights up to
// rounding (values, and derivatives in every second dimension), and the
// grid value exactly at a grid point.
TEST(GridEvaluation, DoubleCubicMatchesItsCardinalWeights) {
  for (int d = 1; d <= 4; ++d) {
    const Index n_out = 24;
    std::mt19937 level_gen(300 + d), point_gen(40 + d), grid_gen(300 + d);
    Vec points = random_points(point_gen, d, n_out, level_gen, 7);
    TestGrid grid(grid_gen, d, AxisMethod::cubic_double, 7, points, n_out);
    // the last point on a grid point
    for (int t = 0; t < d; ++t) points[(n_out - 1) + t * n_out] = grid.levels[t][1];
    Index longest = 0;
    for (const Vec& l : grid.levels) longest = std::max<Index>(longest, static_cast<Index>(l.size()));
    const Index size = tavik::grid::hermite_grid_size(grid.eval.axes, d, Index{1} << 40);
    Vec hermite(static_cast<size_t>(size)), work(static_cast<size_t>(tavik::grid::hermite_lines * longest));
    Index star[tavik::grid::max_grid_dims + 1];
    star[0] = 1;
    for (int t = 0; t < d; ++t) star[t + 1] = star[t] * 2 * grid.eval.axes[t].n;
    tavik::grid::build_hermite_grid(grid.eval.axes, d, grid.values.data(), grid.eval.n_star,
                                    hermite.data(), star, work.data());
    grid.eval.values = hermite.data();
    for (int t = 0; t <= d; ++t) grid.eval.n_star[t] = star[t];
    Vec capacity(static_cast<size_t>(tavik::grid::box_capacity(grid.eval.axes, d)));
    Vec other(capacity.size());
    grid.eval.buffer_a = capacity.data();
    grid.eval.buffer_b = other.data();
    Vec out(static_cast<size_t>(n_out));
    tavik::grid::evaluate_points(grid.eval, points.data(), n_out, 0, n_out, out.data());
    for (Index i = 0; i < n_out; ++i) {
      std::vector<Vec> w;
      for (int t = 0; t < d; ++t) {
        Axis& axis = grid.eval.axes[t];
        const AxisSupport all = tavik::grid::double_cardinal_weights(axis, points[i + t * n_out]);
        w.emplace_back(all.weights, all.weights + all.count);
      }
      const double want = full_reduction(grid.values, grid.levels, w);
      EXPECT_NEAR(out[i], want, 1e-12) << "d=" << d << " i=" << i;
    }
    // (the second dimension, if any, gives a derivative)
    if (d == 1) {
      EXPECT_EQ(out[n_out - 1], grid.values[1]);
    }
  }
}

}  // namespace
