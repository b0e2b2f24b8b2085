// The SSE2 line kernel: a 64-byte window as four 16-byte registers. SSE2 is
// part of x86-64, so this kernel runs on every x86-64 CPU. On i386 it is
// not: there this file alone is compiled for it (-msse2), and the kernel
// runs only where the CPU has it. The loop itself is
// window_loop.h; this file only says how a window is loaded, compared
// and stored, and how a mask's bits are counted.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "line_kernels/kernel.h"
#include "line_kernels/window_loop.h"

namespace script_parser::line_kernels {
namespace {

// Returns the mask of the bytes of `bytes` that are `c`: bit i set iff byte i is.
std::uint64_t maskOfEqual(__m128i bytes, char c) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// Returns bytes whose top bit is set iff that byte of `bytes` is not a letter
// a-z. Adding 5 takes 'a' to 'z' to the 26 largest signed bytes, 102 to 127;
// taking 102 away, saturating, leaves them 0 to 25 and every other byte
// negative. (Two in-place operations: a compare would need one more copy of
// a register, and a NOT after.)
__m128i notLowercaseBytes(__m128i bytes) {
  static_assert(127 - 'z' == 5 && 'a' + 5 == 102);
  return _mm_subs_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(5)), _mm_set1_epi8(102));
}

// '+' is ' ' + 11: adds 11 to the bytes that are spaces, where `step` holds
// 11s (or to none, where it holds zeros).
__m128i spacesAsPlus(__m128i bytes, __m128i spaces, __m128i step) {
  static_assert('+' - ' ' == 11);
  return _mm_add_epi8(bytes, _mm_and_si128(spaces, step));
}

// Returns 16 11s when `as_pieces` is true, else 16 zeros: from a table, which
// costs less than spreading a byte across a register.
__m128i plusStep(bool as_pieces) {
  alignas(16) static constexpr char kSteps[2][16] = {
      {}, {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}};
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kSteps[as_pieces ? 1 : 0]));
}

// A line's head: the one register the loop reads its leading spaces and its
// command word from. Four-register masks cost more than most lines need.
class Sse2Head {
 public:
  static Sse2Head load(const char* from) {
    return Sse2Head(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }

  std::uint64_t equal(char c) const { return maskOfEqual(bytes_, c); }

  std::uint64_t notLowercase() const {
    constexpr std::uint64_t kPastHead = ~std::uint64_t{0xffff};
    return static_cast<std::uint32_t>(_mm_movemask_epi8(notLowercaseBytes(bytes_))) | kPastHead;
  }

  void store(char* to) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes_); }

  void storeSpacesAsPlus(char* to, bool as_pieces) const {
    const __m128i spaces = _mm_cmpeq_epi8(bytes_, _mm_set1_epi8(' '));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     spacesAsPlus(bytes_, spaces, plusStep(as_pieces)));
  }

 private:
  explicit Sse2Head(__m128i bytes) : bytes_(bytes) {}

  __m128i bytes_;
};

// The loops over the four registers are unrolled in every optimised build
// (-O2 leaves them loops), so that the registers stay registers.
class Sse2Window {
 public:
  static constexpr std::size_t kParts = 4;  // 16-byte registers in a window
  static constexpr std::size_t kHead = 16;
  using Head = Sse2Head;

  // Without BMI, the compiler widens the int its count builtin returns with
  // one more instruction each time, three times a line, although a bit
  // count is never negative. The instruction itself gives the count in 64
  // bits: TZCNT where the CPU has BMI, BSF (the same encoding, and the same
  // result for every `bits` but 0, which never comes) where it has not.
  // (On i386, the loop's own count, a 32-bit half at a time.)
  static std::size_t lowZeros(std::uint64_t bits) {
#if defined(__x86_64__)
    std::uint64_t zeros = 0;
    asm("rep bsf %1, %0" : "=r"(zeros) : "rm"(bits) : "cc");
    return zeros;
#else
    return window_loop::Masks::lowZeros(bits);
#endif
  }

  static Sse2Window load(const char* from) {
    Sse2Window window;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kParts; ++i) {
      window.part_[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
    }
    return window;
  }

  std::uint64_t equal(char c) const {
    const __m128i wanted = _mm_set1_epi8(c);
    return maskOf([&](__m128i part) { return _mm_cmpeq_epi8(part, wanted); });
  }

  // One mask of the four registers' compares ORed: cheaper than all 64 bits.
  std::uint64_t anyEqual(char c) const {
    const __m128i wanted = _mm_set1_epi8(c);
    __m128i any = _mm_cmpeq_epi8(part_[0], wanted);
#pragma GCC unroll 3
    for (std::size_t i = 1; i < kParts; ++i) {
      any = _mm_or_si128(any, _mm_cmpeq_epi8(part_[i], wanted));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(any));
  }

  std::uint64_t headEqual(char c) const { return maskOfEqual(part_[0], c); }

  void storeSpacesAsPlus(char* to, bool as_pieces) const {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i step = plusStep(as_pieces);
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kParts; ++i) {
      const __m128i pieces = spacesAsPlus(part_[i], _mm_cmpeq_epi8(part_[i], space), step);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i), pieces);
    }
  }

 private:
  template <typename Compare>
  std::uint64_t maskOf(Compare compare) const {
    std::uint64_t mask = 0;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kParts; ++i) {
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(compare(part_[i])));
      mask |= std::uint64_t{bits} << (16 * i);
    }
    return mask;
  }

  __m128i part_[kParts];
};

static_assert(window_loop::LineWindow<Sse2Window>);

}  // namespace

namespace sse2 {

KernelProgress divideLines(const char* in, const char* in_end, char* out, const char* out_end) {
  return window_loop::divideLines<Sse2Window>(in, in_end, out, out_end);
}

}  // namespace sse2
}  // namespace script_parser::line_kernels
