// Byte-stream decoding shared by the fuzz harnesses, and arrays allocated to
// exactly the length a call implies.
//
// Counts come mostly from a small range around the valid one and now and
// then from the extremes of the 32-bit range, or from either side of a limit
// where a derived array size (n_cell^2, 5 n_nodes, 3 n_eval, ...) passes
// 2^31 - 1. Reals come from a handful of
// classes: values of moderate size, small integers (so that distances tie
// and lattices form), copies of an earlier value (coincident nodes), and the
// IEEE specials (NaN, infinities, denormals, the largest and smallest
// normals, signed zeros). An exhausted stream reads as zeros.
#ifndef TAVIK_FUZZ_FUZZ_INPUT_H
#define TAVIK_FUZZ_FUZZ_INPUT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace tavik_fuzz {

// Reports a broken property and stops, so that the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                         \
  do {                                                                           \
    if (!(cond)) {                                                               \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::uint32_t bits32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }

  std::uint64_t bits64() { return (static_cast<std::uint64_t>(bits32()) << 32) | bits32(); }

  bool flag() { return (byte() & 1) != 0; }

  // A count: usually lo..hi, sometimes an extreme 32-bit value.
  std::int32_t count(std::int32_t lo, std::int32_t hi) {
    const std::uint8_t sel = byte();
    if (sel < 232) {
      const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
      if (span <= 0) return lo;
      return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(bits32() % span));
    }
    switch (sel % 8) {
      case 0: return std::numeric_limits<std::int32_t>::min();
      case 1: return std::numeric_limits<std::int32_t>::max();
      case 2: return -1;
      case 3: return 0;
      case 4:
      case 5: return near_array_limit();
      default: return static_cast<std::int32_t>(bits32());
    }
  }

  // A count at or just beyond the largest value whose derived array size
  // (the count squared or cubed, or times 2, 3, 4, 5 or 9) is 2^31 - 1.
  std::int32_t near_array_limit() {
    static constexpr std::int32_t kAtLimit[] = {46340,     1290,      1073741823, 715827882,
                                               536870911, 429496729, 238609294};
    const std::uint8_t sel = byte();
    return kAtLimit[(sel >> 1) % 7] + (sel & 1);
  }

  // A real of one of the classes above; `scale` stretches the moderate ones.
  double real(double scale = 1.0) {
    const std::uint8_t sel = byte();
    if (sel < 150) return scale * (static_cast<double>(bits32() & 0xffff) / 65536.0);
    if (sel < 200) return static_cast<double>(static_cast<int>(byte() % 9) - 2);
    if (sel < 215 && have_last_) return last_;
    double v;
    switch (sel % 12) {
      case 0: v = std::numeric_limits<double>::quiet_NaN(); break;
      case 1: v = std::numeric_limits<double>::infinity(); break;
      case 2: v = -std::numeric_limits<double>::infinity(); break;
      case 3: v = std::numeric_limits<double>::denorm_min(); break;
      case 4: v = std::numeric_limits<double>::max(); break;
      case 5: v = -std::numeric_limits<double>::max(); break;
      case 6: v = std::numeric_limits<double>::min(); break;
      case 7: v = -0.0; break;
      case 8: v = 1e300; break;
      case 9: v = 1e-300; break;
      default: {
        const std::uint64_t b = bits64();
        std::memcpy(&v, &b, sizeof v);
      }
    }
    return v;
  }

  // A coordinate or data value; remembers it for the copy class.
  double value(double scale) {
    const double v = real(scale);
    last_ = v;
    have_last_ = true;
    return v;
  }

  // The scale of a whole data set: mostly 1, sometimes huge or tiny.
  double scale() {
    switch (byte() % 8) {
      case 5: return 1e150;
      case 6: return 1e-150;
      case 7: return 1e-310;  // denormal spacing
      default: return 1.0;
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  double last_ = 0.0;
  bool have_last_ = false;
};

// A heap array of exactly n elements (none for n <= 0): any access past its
// end is a heap overflow that AddressSanitizer reports.
template <class T>
class Exact {
 public:
  explicit Exact(std::int64_t n, T fill = T())
      : n_(n > 0 ? n : 0), p_(new T[static_cast<std::size_t>(n_)]) {
    for (std::int64_t i = 0; i < n_; ++i) p_[i] = fill;
  }
  T* get() const { return p_.get(); }
  T& operator[](std::int64_t i) const { return p_[i]; }
  std::int64_t size() const { return n_; }

 private:
  std::int64_t n_;
  std::unique_ptr<T[]> p_;
};

// True when `items` blocks of `per_item` entries exceed 2^31 - 1 entries,
// more than any array the caller can pass holds.
inline bool beyond_arrays(std::int64_t per_item, std::int64_t items) {
  return per_item > 0 && items > 0 && per_item > 2147483647 / items;
}

// n_cell^n_dim, or -1 beyond 2^31 - 1 (or for counts below 1): the number
// of cell heads an m-dimensional cell grid needs.
inline std::int64_t cell_heads(int n_dim, int n_cell) {
  if (n_dim < 1 || n_cell < 1) return -1;
  if (n_cell == 1) return 1;
  std::int64_t t = 1;
  for (int j = 0; j < n_dim; ++j) {
    t *= n_cell;
    if (t > 2147483647) return -1;
  }
  return t;
}

// An accepted m-dimensional cell count cut down so that a search stays fast:
// a search passes over every cell of each layer's cube, about
// n_cell^(n_dim + 1) steps before it meets a far node, and that product
// stays at most `max_heads` so that every input runs in milliseconds.
inline int small_search_cells(int n_dim, int n_cell, std::int64_t max_heads) {
  if (n_cell > max_heads) n_cell = static_cast<int>(max_heads);
  while (cell_heads(n_dim, n_cell) * n_cell > max_heads) --n_cell;
  return n_cell;
}

// The counts of a planar or trivariate fit harness, as read from the input
// in the order n_nodes, n_fit, n_weight, n_cell, n_eval. `rejects` is true
// when the fit must refuse them before it touches an array; only counts the
// fit accepts are clamped to the harness's arrays. `n_eval_asked` keeps the
// count before clamping: when it needs more than 2^31 - 1 gradient entries
// (`refuses_eval`), the harness checks that the gradient batch refuses it.
struct FitCounts {
  int n_nodes, n_fit, n_weight, n_cell, n_eval, n_eval_asked;
  bool rejects, refuses_eval;
  std::int64_t nodes, cells, evals;  // the array lengths used
};

struct FitLimits {
  int dims;                      // 2 or 3
  int max_nodes, max_cells, max_eval;
  int min_fit;                   // the smallest n_fit the fit accepts
};

inline FitCounts read_fit_counts(Input& in, const FitLimits& lim) {
  FitCounts c{};
  c.n_nodes = in.count(-1, lim.max_nodes);
  c.n_fit = in.count(lim.min_fit - 2, 42);
  c.n_weight = in.count(-1, 42);
  c.n_cell = in.count(-1, lim.max_cells);
  c.n_eval = in.count(-1, lim.max_eval);
  const std::int64_t limit = std::min<std::int64_t>(static_cast<std::int64_t>(c.n_nodes) - 1, 40);
  std::int64_t heads_but_one = 1;  // n_cell^(dims - 1), checked against n_cell below
  for (int j = 1; j < lim.dims; ++j) heads_but_one *= c.n_cell;
  c.rejects = c.n_fit < lim.min_fit || c.n_weight < 1 ||
              (c.n_fit > c.n_weight ? c.n_fit : c.n_weight) > limit || c.n_cell < 1 ||
              beyond_arrays(heads_but_one, c.n_cell) || beyond_arrays(lim.min_fit, c.n_nodes);
  const bool eval_beyond = beyond_arrays(lim.dims + 1, c.n_eval);
  if (!c.rejects) {
    if (c.n_nodes > lim.max_nodes) c.n_nodes = lim.max_nodes;
    if (c.n_cell > lim.max_cells) c.n_cell = lim.max_cells;
  }
  c.n_eval_asked = c.n_eval;
  if (c.n_eval > lim.max_eval && !c.rejects) {
    c.refuses_eval = eval_beyond;
    c.n_eval = lim.max_eval;
  }
  c.nodes = (c.n_nodes >= 0 && c.n_nodes <= lim.max_nodes) ? c.n_nodes : 0;
  c.cells = (c.n_cell >= 1 && c.n_cell <= lim.max_cells) ? c.n_cell : 0;
  c.evals = (c.n_eval >= 0 && c.n_eval <= lim.max_eval) ? c.n_eval : 0;
  return c;
}

// Every entry of `a` still holds `fill`: what a refused batch call leaves.
inline bool untouched(const Exact<double>& a, double fill) {
  for (std::int64_t i = 0; i < a.size(); ++i)
    if (!(a[i] == fill)) return false;
  return true;
}

// Two reals are the same bits (so NaN equals NaN).
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace tavik_fuzz

#endif  // TAVIK_FUZZ_FUZZ_INPUT_H
