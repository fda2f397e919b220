// Fuzz harness: the two grid drivers (grid_int_CB, grid_int) with R
// callbacks, in an embedded R.
//
// Input: a grid of up to 4 dimensions and 5 levels each, its values, the
// points, a callback, and whether the arguments are consistent. The
// arguments are also bound in R's global environment, where callbacks that
// assign into them with <<- find the very objects the driver was given.
// On consistent arguments the drivers give, with equal weights
// (grid_int_CB) or the last value of each line (grid_int), exactly the
// sums and picks computed here, also when the callback changes the counts,
// the values, the levels or the points in place; a callback that returns
// too little is an R error. Inconsistent arguments give an R error or a
// result of one value per point, never a read or write outside an array.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/r_session.h"
#include "grid/registration.h"

#include <R_ext/Parse.h>

using tavik_fuzz::same_bits;

namespace {

// The callbacks, made once and kept from the collector.
struct Callbacks {
  SEXP weights[3];  // equal weights; the same after changing the arguments; too few
  SEXP lines[3];    // last value of the line; the same after changing; not a number
};

SEXP parse_function(const char* text) {
  ParseStatus status;
  SEXP src = PROTECT(Rf_mkString(text));
  SEXP expr = PROTECT(R_ParseVector(src, 1, &status, R_NilValue));
  SEXP fun = Rf_eval(VECTOR_ELT(expr, 0), R_GlobalEnv);
  R_PreserveObject(fun);
  UNPROTECT(2);
  return fun;
}

#define TAVIK_FUZZ_EDITS                                                     \
  "nLev[1] <<- 100000L; nStar[] <<- 1000000L; F[] <<- 0; Xout[] <<- NaN; " \
  "if (length(xLev) > 1) xLev[[length(xLev)]] <<- NULL; "

const Callbacks& callbacks() {
  static const Callbacks c = [] {
    Callbacks made;
    made.weights[0] = parse_function("function(lev, x) rep(1 / length(lev), length(lev))");
    made.weights[1] = parse_function(
        "function(lev, x) { " TAVIK_FUZZ_EDITS "rep(1 / length(lev), length(lev)) }");
    made.weights[2] = parse_function("function(lev, x) numeric(length(lev) - 1L)");
    made.lines[0] = parse_function("function(y, lev, x) y[length(y)]");
    made.lines[1] = parse_function("function(y, lev, x) { " TAVIK_FUZZ_EDITS "y[length(y)] }");
    made.lines[2] = parse_function("function(y, lev, x) 'a'");
    return made;
  }();
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavik_fuzz::start_r();
  const Callbacks& cb = callbacks();
  tavik_fuzz::Input in(data, size);
  const bool weight_driver = in.flag();
  const int which = in.byte() % 3;
  const bool consistent = in.byte() % 4 != 0;
  const int d = 1 + in.byte() % 4;
  std::vector<int> n_lev(d), n_star(d + 1);
  n_star[0] = 1;
  for (int j = 0; j < d; ++j) {
    n_lev[j] = 1 + in.byte() % 5;
    n_star[j + 1] = n_star[j] * n_lev[j];
  }
  const int n_out = in.byte() % 7;
  int n_col = d;
  std::int64_t n_values =
      weight_driver ? n_star[d] : static_cast<std::int64_t>(n_out) * n_star[d - 1];
  if (!consistent) {
    // One relation broken, or any count replaced.
    switch (in.byte() % 5) {
      case 0: n_lev[in.byte() % d] = in.count(-2, 8); break;
      case 1: n_star[in.byte() % (d + 1)] = in.count(-2, 700); break;
      case 2: n_values = in.byte() % 40; break;
      case 3: n_col = in.byte() % 6; break;
      default: n_lev[in.byte() % d] = in.count(-2, 1000000); n_star[d] = in.count(-2, 1000000);
    }
  }
  const double scale = in.scale();
  std::vector<double> values(static_cast<std::size_t>(n_values));
  for (auto& v : values) v = in.real(1.0);
  std::vector<std::vector<double>> levels(d);
  for (int j = 0; j < d; ++j) {
    levels[j].resize(n_lev[j] >= 1 && n_lev[j] <= 5 ? n_lev[j] : 1 + in.byte() % 5);
    for (auto& v : levels[j]) v = in.value(scale);
  }
  std::vector<double> points(static_cast<std::size_t>(n_out) * n_col);
  for (auto& v : points) v = in.real(scale);

  // What the drivers must give on consistent arguments with the first two
  // callbacks: equal weights summed as the driver sums them, or the last
  // value of every line.
  std::vector<double> expected(n_out);
  if (consistent) {
    for (int i = 0; i < n_out; ++i) {
      if (weight_driver) {
        std::vector<double> w(values);
        for (int j = d; j >= 1; --j) {
          const double a = 1.0 / static_cast<double>(n_lev[j - 1]);
          for (int l = 0; l < n_star[j - 1]; ++l) {
            double sum = 0.0;
            for (int m = 0; m < n_lev[j - 1]; ++m) sum += a * w[l + m * n_star[j - 1]];
            w[l] = sum;
          }
        }
        expected[i] = w[0];
      } else {
        int column = 0;
        for (int j = 1; j < d; ++j) column += (n_lev[j - 1] - 1) * n_star[j - 1];
        expected[i] = values[i + static_cast<std::size_t>(column) * n_out];
      }
    }
  }

  auto body = [&] {
    SEXP F = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(values.size())));
    if (!values.empty()) std::memcpy(REAL(F), values.data(), values.size() * sizeof(double));
    SEXP nLev = PROTECT(Rf_allocVector(INTSXP, d));
    std::memcpy(INTEGER(nLev), n_lev.data(), d * sizeof(int));
    SEXP nStar = PROTECT(Rf_allocVector(INTSXP, d + 1));
    std::memcpy(INTEGER(nStar), n_star.data(), (d + 1) * sizeof(int));
    SEXP xLev = PROTECT(Rf_allocVector(VECSXP, d));
    for (int j = 0; j < d; ++j) {
      SEXP lev = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(levels[j].size()));
      SET_VECTOR_ELT(xLev, j, lev);
      std::memcpy(REAL(lev), levels[j].data(), levels[j].size() * sizeof(double));
    }
    SEXP Xout = PROTECT(Rf_allocMatrix(REALSXP, n_out, n_col));
    if (!points.empty()) std::memcpy(REAL(Xout), points.data(), points.size() * sizeof(double));
    const char* names[] = {"F", "nLev", "nStar", "xLev", "Xout"};
    const SEXP args[] = {F, nLev, nStar, xLev, Xout};
    for (int k = 0; k < 5; ++k) Rf_defineVar(Rf_install(names[k]), args[k], R_GlobalEnv);
    SEXP out = weight_driver
                   ? grid_int_CB(F, nLev, nStar, xLev, Xout, cb.weights[which], R_GlobalEnv)
                   : grid_int(F, nLev, nStar, xLev, Xout, cb.lines[which], R_GlobalEnv);
    FUZZ_CHECK(TYPEOF(out) == REALSXP && XLENGTH(out) == n_out);
    if (consistent) {
      // The third callback returns too little, unless no call was made.
      const bool called = n_out > 0 && (weight_driver || d > 1);
      FUZZ_CHECK(which < 2 || !called);
      for (int i = 0; i < n_out; ++i) FUZZ_CHECK(same_bits(REAL(out)[i], expected[i]));
    }
    UNPROTECT(5);
  };
  tavik_fuzz::RError error;
  const bool ok = tavik_fuzz::run_r(body, &error);
  if (consistent && which < 2 && !ok) std::fprintf(stderr, "R error: %s\n", error.message);
  if (consistent && which < 2) FUZZ_CHECK(ok);
  return 0;
}
