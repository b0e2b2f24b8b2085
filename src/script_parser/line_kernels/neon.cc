// The NEON line kernel: a 64-byte window as four 16-byte registers. Advanced
// SIMD is part of every aarch64 CPU, so there this kernel runs on all of them
// with no run-time check. On 32-bit ARM (ARMv7, armhf) NEON is optional: this
// file alone is compiled for it there (-mfpu=neon), and it runs only where
// the system's hardware capability bits say the CPU has NEON. ARMv7's NEON
// lacks one instruction used here, the across-register maximum of anyEqual;
// it ORs the register's two halves instead. Everything else is the same code.
// The loop itself is window_loop.h; this file only says how a window is
// loaded, compared and stored.
//
// NEON has no byte movemask. The window is loaded de-interleaved (LD4: byte
// i goes to lane i / 4 of register i % 4), so that a compare's four results
// fold into a 64-bit mask in byte order with three shift-right-and-inserts,
// one more to pair nibbles, a narrowing shift and a move. ST4 stores the
// window back in order. The usual fold, AND with the bit weights 1, 2, ...,
// 128 then three rounds of pairwise adds, takes more instructions a mask,
// and four loads and four stores a window where LD4 and ST4 take one (the
// bench's aarch64 and armhf neon rows count what a line costs).
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "line_kernels/kernel.h"
#include "line_kernels/window_loop.h"

namespace script_parser::line_kernels {
namespace {

class NeonWindow {
 public:
  // Masks of the whole window cost the loop no more than masks of part of it.
  static constexpr std::size_t kHead = 64;
  using Head = NeonWindow;

  static std::size_t lowZeros(std::uint64_t bits) { return window_loop::Masks::lowZeros(bits); }

  static NeonWindow load(const char* from) {
    return NeonWindow(vld4q_u8(reinterpret_cast<const std::uint8_t*>(from)));
  }

  std::uint64_t equal(char c) const {
    const uint8x16_t wanted = vdupq_n_u8(static_cast<std::uint8_t>(c));
    return maskOf(vceqq_u8(part_.val[0], wanted), vceqq_u8(part_.val[1], wanted),
                  vceqq_u8(part_.val[2], wanted), vceqq_u8(part_.val[3], wanted));
  }

  std::uint64_t headEqual(char c) const { return equal(c); }

  // The four registers' compares ORed, then their largest byte (aarch64),
  // or their two halves ORed (ARMv7, which has no across-register maximum).
  std::uint64_t anyEqual(char c) const {
    const uint8x16_t wanted = vdupq_n_u8(static_cast<std::uint8_t>(c));
    const uint8x16_t any =
        vorrq_u8(vorrq_u8(vceqq_u8(part_.val[0], wanted), vceqq_u8(part_.val[1], wanted)),
                 vorrq_u8(vceqq_u8(part_.val[2], wanted), vceqq_u8(part_.val[3], wanted)));
#if defined(__aarch64__)
    return vmaxvq_u8(any);
#else
    return vget_lane_u64(vreinterpret_u64_u8(vorr_u8(vget_low_u8(any), vget_high_u8(any))), 0);
#endif
  }

  std::uint64_t notLowercase() const {
    // 'a' to 'z' are the bytes that land below 26 once 'a' is taken away.
    const uint8x16_t a = vdupq_n_u8('a');
    const uint8x16_t letters = vdupq_n_u8(26);
    return maskOf(
        vcgeq_u8(vsubq_u8(part_.val[0], a), letters), vcgeq_u8(vsubq_u8(part_.val[1], a), letters),
        vcgeq_u8(vsubq_u8(part_.val[2], a), letters), vcgeq_u8(vsubq_u8(part_.val[3], a), letters));
  }

  void store(char* to) const { vst4q_u8(reinterpret_cast<std::uint8_t*>(to), part_); }

  void storeSpacesAsPlus(char* to, bool as_pieces) const {
    const uint8x16_t space = vdupq_n_u8(' ');
    // '+' is ' ' + 11: add 11 where the byte is a space (and as_pieces is set).
    static_assert('+' - ' ' == 11);
    const uint8x16_t step = vdupq_n_u8(as_pieces ? 11 : 0);
    uint8x16x4_t pieces;
    for (int i = 0; i < 4; ++i) {
      pieces.val[i] = vaddq_u8(part_.val[i], vandq_u8(vceqq_u8(part_.val[i], space), step));
    }
    vst4q_u8(reinterpret_cast<std::uint8_t*>(to), pieces);
  }

 private:
  explicit NeonWindow(uint8x16x4_t part) : part_(part) {}

  // Bit i of the result is set iff byte i of the window compared true. The
  // window is held de-interleaved (byte i in lane i / 4 of register i % 4),
  // so shifting each register's bits in beside the one before it and
  // narrowing puts byte i's bit at position i.
  static std::uint64_t maskOf(uint8x16_t r0, uint8x16_t r1, uint8x16_t r2, uint8x16_t r3) {
    const uint8x16_t r01 = vsriq_n_u8(r1, r0, 1);
    const uint8x16_t r23 = vsriq_n_u8(r3, r2, 1);
    const uint8x16_t r0123 = vsriq_n_u8(r23, r01, 2);
    const uint8x16_t nibbles = vsriq_n_u8(r0123, r0123, 4);
    const uint8x8_t mask = vshrn_n_u16(vreinterpretq_u16_u8(nibbles), 4);
    return vget_lane_u64(vreinterpret_u64_u8(mask), 0);
  }

  uint8x16x4_t part_;  // the 64 bytes, de-interleaved: byte i in part_.val[i % 4][i / 4]
};

static_assert(window_loop::LineWindow<NeonWindow>);

}  // namespace

namespace neon {

KernelProgress divideLines(const char* in, const char* in_end, char* out, const char* out_end) {
  return window_loop::divideLines<NeonWindow>(in, in_end, out, out_end);
}

}  // namespace neon
}  // namespace script_parser::line_kernels
