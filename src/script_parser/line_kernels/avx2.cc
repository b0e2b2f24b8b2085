// The AVX2 line kernel: a 64-byte window as two 32-byte registers. This file
// alone is compiled for AVX2 (and BMI and BMI2 for the bit operations), so
// its code may run only after bestLineKernel() has seen that the CPU has them
// all, and nothing here may be inline code shared with the rest of the tool.
// The loop itself is window_loop.h.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "line_kernels/kernel.h"
#include "line_kernels/window_loop.h"

namespace script_parser::line_kernels {
namespace {

class Avx2Window {
 public:
  // Masks of the whole window cost the loop no more than masks of part of it.
  static constexpr std::size_t kHead = 64;
  using Head = Avx2Window;

  // With BMI the compiler's own count is one instruction.
  static std::size_t lowZeros(std::uint64_t bits) { return window_loop::Masks::lowZeros(bits); }

  static Avx2Window load(const char* from) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32))};
  }

  std::uint64_t equal(char c) const {
    const __m256i wanted = _mm256_set1_epi8(c);
    return maskOf(_mm256_cmpeq_epi8(low_, wanted), _mm256_cmpeq_epi8(high_, wanted));
  }

  std::uint64_t headEqual(char c) const { return equal(c); }

  // One mask of both registers' compares ORed.
  std::uint64_t anyEqual(char c) const {
    const __m256i wanted = _mm256_set1_epi8(c);
    const __m256i any =
        _mm256_or_si256(_mm256_cmpeq_epi8(low_, wanted), _mm256_cmpeq_epi8(high_, wanted));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
  }

  std::uint64_t notLowercase() const {
    // Adding 5 takes 'a' to 'z' to the 26 largest signed bytes, 102 to 127;
    // taking 102 away, saturating, leaves them 0 to 25 and every other byte
    // negative, so the mask needs no NOT after it, as a compare's would.
    static_assert(127 - 'z' == 5 && 'a' + 5 == 102);
    const __m256i shift = _mm256_set1_epi8(5);
    const __m256i bound = _mm256_set1_epi8(102);
    return maskOf(_mm256_subs_epi8(_mm256_add_epi8(low_, shift), bound),
                  _mm256_subs_epi8(_mm256_add_epi8(high_, shift), bound));
  }

  void store(char* to) const {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), low_);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), high_);
  }

  void storeSpacesAsPlus(char* to, bool as_pieces) const {
    const __m256i space = _mm256_set1_epi8(' ');
    // '+' is ' ' + 11: add 11 where the byte is a space (and as_pieces is set).
    // The step comes from a table: cheaper than spreading a byte across a register.
    alignas(32) static constexpr char kSteps[2][32] = {
        {}, {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
             11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}};
    static_assert('+' - ' ' == 11);
    const __m256i step =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kSteps[as_pieces ? 1 : 0]));
    const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(low_, space), step);
    const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(high_, space), step);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_add_epi8(low_, low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), _mm256_add_epi8(high_, high));
  }

 private:
  Avx2Window(__m256i low, __m256i high) : low_(low), high_(high) {}

  static std::uint64_t maskOf(__m256i low, __m256i high) {
    const auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
    const auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
    return std::uint64_t{high_bits} << 32 | low_bits;
  }

  __m256i low_;
  __m256i high_;
};

static_assert(window_loop::LineWindow<Avx2Window>);

}  // namespace

namespace avx2 {

KernelProgress divideLines(const char* in, const char* in_end, char* out, const char* out_end) {
  return window_loop::divideLines<Avx2Window>(in, in_end, out, out_end);
}

}  // namespace avx2
}  // namespace script_parser::line_kernels
