// The NEON line kernel: a 64-byte window as four 16-byte registers. Advanced
// SIMD is part of every aarch64 CPU, so this kernel runs on all of them with
// no run-time check. The loop itself is line_kernel_window.h; this file only
// says how a window is loaded, compared and stored.
//
// NEON has no byte movemask. A 64-bit mask is built by keeping one bit of
// each compared byte (AND with the weights 1, 2, ..., 128, repeating), then
// three rounds of pairwise adds folding the four registers into 8 bytes: 4
// ANDs, 4 ADDPs and a move, 9 instructions a mask. (Narrowing each register
// to a nibble mask takes fewer, but gives 4 bits a byte and 256 bits a
// window, which the loop's bit arithmetic would have to learn; the folded
// mask keeps the loop as it is. Counted on the typical script, the tool
// then executes 82 instructions a line, down from 214.)
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "line_kernel.h"
#include "line_kernel_window.h"

namespace script_parser {
namespace {

class NeonWindow {
 public:
  static constexpr std::size_t kParts = 4;  // 16-byte registers in a window

  static NeonWindow load(const char* from) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(from);
    return NeonWindow(vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32),
                      vld1q_u8(bytes + 48));
  }

  std::uint64_t equal(char c) const {
    const uint8x16_t wanted = vdupq_n_u8(static_cast<std::uint8_t>(c));
    return maskOf(vceqq_u8(part_[0], wanted), vceqq_u8(part_[1], wanted),
                  vceqq_u8(part_[2], wanted), vceqq_u8(part_[3], wanted));
  }

  std::uint64_t lowercase() const {
    // 'a' to 'z' are the bytes that land below 26 once 'a' is taken away.
    const uint8x16_t a = vdupq_n_u8('a');
    const uint8x16_t letters = vdupq_n_u8(26);
    return maskOf(vcltq_u8(vsubq_u8(part_[0], a), letters),
                  vcltq_u8(vsubq_u8(part_[1], a), letters),
                  vcltq_u8(vsubq_u8(part_[2], a), letters),
                  vcltq_u8(vsubq_u8(part_[3], a), letters));
  }

  void store(char* to) const {
    auto* bytes = reinterpret_cast<std::uint8_t*>(to);
    for (std::size_t i = 0; i < kParts; ++i) vst1q_u8(bytes + 16 * i, part_[i]);
  }

  void storeSpacesAsPlus(char* to, bool turn) const {
    auto* bytes = reinterpret_cast<std::uint8_t*>(to);
    const uint8x16_t space = vdupq_n_u8(' ');
    // '+' is ' ' + 11: add 11 where the byte is a space (and turning is on).
    static_assert('+' - ' ' == 11);
    const uint8x16_t step = vdupq_n_u8(turn ? 11 : 0);
    for (std::size_t i = 0; i < kParts; ++i) {
      const uint8x16_t spaces = vceqq_u8(part_[i], space);
      vst1q_u8(bytes + 16 * i, vaddq_u8(part_[i], vandq_u8(spaces, step)));
    }
  }

 private:
  NeonWindow(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) : part_{a, b, c, d} {}

  // Bit i of the result is set iff byte i of the 64 compared (all ones or
  // all zeros) is set.
  static std::uint64_t maskOf(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    static constexpr std::uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                   1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weights = vld1q_u8(kWeights);
    const uint8x16_t ab = vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights));
    const uint8x16_t cd = vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights));
    const uint8x16_t abcd = vpaddq_u8(ab, cd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
  }

  uint8x16_t part_[kParts];
};

}  // namespace

KernelProgress divideLinesNeon(const char* in, const char* in_end, char* out, const char* out_end) {
  return kernel_window::divideShortLines<NeonWindow>(in, in_end, out, out_end);
}

}  // namespace script_parser
