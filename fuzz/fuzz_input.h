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

// Two reals are the same bits (so NaN equals NaN).
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace tavik_fuzz

#endif  // TAVIK_FUZZ_FUZZ_INPUT_H
