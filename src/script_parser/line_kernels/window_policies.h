// What the window loop (window_loop.h) is handed: the window type a kernel
// file gives it (LineWindow, with its LineHead), the index of a chunk's LFs,
// and the pieces of the loop chosen once for the CPU: how its 64-bit masks
// are worked on (Masks) and where it reads a line's command word reach and
// last byte (LineReads). As window_loop.h, every kernel file compiles a copy
// of its own: all is in an unnamed namespace, and nothing here calls the
// standard library.
#pragma once

#include <bit>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "line_kernels/kernel.h"

namespace script_parser::line_kernels::window_loop {

// A line's head: the bytes the one-window loop reads a line's leading spaces
// and command word from (H::kBytes of them, as the window gives it).
//   H::load(p)              reads the head at p (any alignment)
//   h.equal(c)              bit i set iff byte i is c
//   h.notLowercase()        bit i set iff byte i is not a letter a-z, or is
//                           past the head
//   h.store(p)              writes the head's bytes to p
//   h.storeSpacesAsPlus(p, as_pieces)  the same, spaces as '+' when
//                           as_pieces (a pieces line, not a comment)
template <typename H>
concept LineHead = requires(const H head, const char* from, char* to, char c, bool as_pieces) {
  { H::load(from) } -> std::same_as<H>;
  { head.equal(c) } -> std::same_as<std::uint64_t>;
  { head.notLowercase() } -> std::same_as<std::uint64_t>;
  { head.store(to) } -> std::same_as<void>;
  { head.storeSpacesAsPlus(to, as_pieces) } -> std::same_as<void>;
};

// What the loop asks of a kernel's window type W: 64 bytes of input.
//   W::load(p)              reads the 64 bytes at p (any alignment)
//   W::lowZeros(bits)       the number of zero bits below the lowest set bit
//                           of bits (not 0), as a size, in the instruction
//                           set's cheapest way
//   w.equal(c)              bit i set iff byte i is c
//   w.anyEqual(c)           non-zero iff some byte is c
//   w.storeSpacesAsPlus(p, as_pieces)  writes the 64 bytes to p, spaces as
//                           '+' when as_pieces
//   W::kHead                how many of a line's first bytes the loop looks
//                           at for its leading spaces, and of its first
//                           non-space bytes for its command word: 16, 32 or
//                           64 (a power of two)
//   w.headEqual(c)          bit i set iff byte i < kHead is c
//   W::Head                 a LineHead of kHead bytes (W itself when kHead
//                           is 64)
// A head shorter than the window spares a kernel with narrow registers the
// work of full-window masks that nearly every line would not need: few lines
// have 16 leading spaces or a command word of 16 letters. Such a line leaves
// the loop for the long way.
template <typename W>
concept LineWindow = LineHead<typename W::Head> &&
    requires(const W window, const char* from, char* to, char c, bool as_pieces,
             std::uint64_t bits) {
  requires W::kHead <= kKernelWindow && (W::kHead & (W::kHead - 1)) == 0;
  requires W::kHead < kKernelWindow || std::same_as<typename W::Head, W>;
  { W::load(from) } -> std::same_as<W>;
  { W::lowZeros(bits) } -> std::same_as<std::size_t>;
  { window.equal(c) } -> std::same_as<std::uint64_t>;
  { window.anyEqual(c) } -> std::same_as<std::uint64_t>;
  { window.headEqual(c) } -> std::same_as<std::uint64_t>;
  { window.storeSpacesAsPlus(to, as_pieces) } -> std::same_as<void>;
};

// NOLINTNEXTLINE(cert-dcl59-cpp): a copy for each kernel file is the point
namespace {

// Lines starting in one chunk are divided by one loop, after one pass over
// the chunk has found its LFs and whether it holds a CR.
inline constexpr std::size_t kChunk = 4096;

// What one pass over a chunk found: a mask of LFs for each window it
// indexed (the chunk's 64-byte windows, in order), then zero masks as far
// as a line starting in the last indexed window could look; and whether any
// indexed window holds a CR.
struct ChunkIndex {
  static constexpr std::size_t kMaxWindows = (kChunk + kKernelReadSpan) / kKernelWindow;
  static constexpr std::size_t kLookAhead = kKernelLineReach / kKernelWindow + 1;
  std::uint64_t lf[kMaxWindows + kLookAhead];
  std::size_t windows;  // how many it indexed
  bool has_cr;
};

// How the loop works on its 64-bit masks: the one piece of it that differs
// with the CPU's word size, chosen once for the family (Masks). Each gives
//   lowZeros(bits)        the number of zero bits below the lowest set bit
//                         of bits (not 0), as a size, to be added to
//                         pointers: a window's lowZeros, unless its
//                         instruction set has a cheaper way
//   highZeros(bits)       the number above the highest set bit (not 0)
//   lfsFrom(index, at)    the LFs of the 64 bytes from `at`: bit i set iff
//                         byte at + i is one; `at` lies in an indexed
//                         window, or the first zero mask after them
//   kShiftsByCount        whether shifting a mask by a count known only at
//                         run time is cheap (LineReads below)

// Masks in one register each: 64-bit CPUs.
struct WholeMasks {
  static constexpr bool kShiftsByCount = true;

  static std::size_t lowZeros(std::uint64_t bits) {
    assert(bits != 0);
    return static_cast<unsigned>(__builtin_ctzll(bits));
  }

  static std::size_t highZeros(std::uint64_t bits) {
    assert(bits != 0);
    return static_cast<unsigned>(__builtin_clzll(bits));
  }

  static std::uint64_t lfsFrom(const ChunkIndex& index, std::size_t at) {
    const std::size_t window = at / kKernelWindow;
    const std::size_t offset = at % kKernelWindow;
    assert(window <= index.windows);
    const std::uint64_t next = index.lf[window + 1];
    // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
    return (index.lf[window] >> offset) | ((next << 1) << (kKernelWindow - 1 - offset));
  }
};

// Masks in two 32-bit halves: 32-bit CPUs, where a shift by a count not
// known when compiling takes many instructions, and GCC calls a C library
// routine to count a whole mask's zero bits (the bench's i386 and armhf
// rows). So zeros are counted a half at
// a time.
struct HalfMasks {
  static constexpr bool kShiftsByCount = false;

  static std::size_t lowZeros(std::uint64_t bits) {
    assert(bits != 0);
    const std::uint32_t low = lowHalf(bits);
    return low != 0 ? zerosBelow(low) : 32 + zerosBelow(highHalf(bits));
  }

  static std::size_t highZeros(std::uint64_t bits) {
    assert(bits != 0);
    const std::uint32_t high = highHalf(bits);
    return high != 0 ? zerosAbove(high) : 32 + zerosAbove(lowHalf(bits));
  }

  static std::uint32_t lowHalf(std::uint64_t bits) { return static_cast<std::uint32_t>(bits); }
  static std::uint32_t highHalf(std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits >> 32);
  }
  static std::size_t zerosBelow(std::uint32_t half) {
    return static_cast<unsigned>(__builtin_ctz(half));
  }
  static std::size_t zerosAbove(std::uint32_t half) {
    return static_cast<unsigned>(__builtin_clz(half));
  }

  // Two masks shifted by up to 63 take many more instructions in 32-bit
  // halves. The masks lie in memory as one string of bits (the CPUs with
  // vector kernels are little-endian): the 64 from `at` are the two halves
  // from the byte that holds bit `at`, and the byte after them, each
  // shifted by at % 8.
  static std::uint64_t lfsFrom(const ChunkIndex& index, std::size_t at) {
    assert(at / kKernelWindow <= index.windows);
    static_assert(std::endian::native == std::endian::little);
    const auto* const bits = reinterpret_cast<const unsigned char*>(index.lf) + at / 8;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __builtin_memcpy(&low, bits, sizeof(low));
    __builtin_memcpy(&high, bits + sizeof(low), sizeof(high));
    const std::uint32_t next = bits[sizeof(low) + sizeof(high)];
    const std::size_t shift = at % 8;
    const std::size_t rest = 31 - shift;
    low = (low >> shift) | ((high << 1) << rest);
    high = (high >> shift) | ((next << 1) << rest);
    return (std::uint64_t{high} << 32) | low;
  }
};

// The masks of this CPU family: a mask takes two registers where a size is
// narrower than 64 bits.
using Masks =
    std::conditional_t<sizeof(std::size_t) < sizeof(std::uint64_t), HalfMasks, WholeMasks>;

// For each byte value, 1 iff a line whose last byte it is ends in a piece:
// every byte but a space, and but the LF, which is the last byte only of an
// empty line.
struct EndsPieceTable {
  std::uint8_t of[256];
};
inline constexpr EndsPieceTable kEndsPiece = [] {
  EndsPieceTable table{};
  for (unsigned byte = 0; byte < 256; ++byte) table.of[byte] = byte != ' ' && byte != '\n';
  return table;
}();

// Where the one-window loop reads how far a line's command word reaches and
// whether the line ends in a piece: the piece of the loop that differs with
// the window's head and the CPU's masks, chosen once for the window type
// (LineReads). Each gives
//   commandWordReach(window, word, first)  how many letters a-z start at
//       `first`, the line's first byte that is not a space (none when it is
//       not one), given the line's window and the head loaded from `first`
//   endsInPiece<kMayHoldCr>(line, line_size, spaces)  1 iff the line at
//       `line` of `line_size` bytes (line end excluded) ends in a piece: it
//       is not empty and its last byte is not a space, so its pieces line
//       takes one '+' more; `spaces` is its window's headEqual(' ')

// Off the window's own masks, shifted: where the head is the whole window
// and masks shift cheaply. Where the line's output ends (and with it where
// the next line's output starts) then does not wait for a second load,
// which would lengthen the path from one line to the next. The LF is not a
// letter, so the window always shows where the word ends.
struct ReadsOffTheWindow {
  template <LineWindow Window>
  static std::size_t commandWordReach(const Window& window, const typename Window::Head& /*word*/,
                                      std::size_t first) {
    return Window::lowZeros(window.notLowercase() >> first);
  }

  template <bool kMayHoldCr>
  static std::size_t endsInPiece(const char* /*line*/, std::size_t line_size,
                                 std::uint64_t spaces) {
    return (((~spaces) << 1) >> line_size) & 1;
  }
};

// Off the bytes: the word's reach off the word's own load, and the line's
// last byte itself. Where the head is narrower than the window, which then
// may not show the word's end (headShows), and on 32-bit CPUs, where
// shifting a mask by a count costs more than the wait for a load. (Not off
// the word's store: a compiler short of registers may read that back from
// the output, which would chain every line to the one before through store
// forwarding.)
struct ReadsOffTheBytes {
  template <LineWindow Window>
  static std::size_t commandWordReach(const Window& /*window*/, const typename Window::Head& word,
                                      std::size_t /*first*/) {
    return Window::lowZeros(word.notLowercase());
  }

  template <bool kMayHoldCr>
  static std::size_t endsInPiece(const char* line, std::size_t line_size,
                                 std::uint64_t /*spaces*/) {
    if constexpr (!kMayHoldCr) {
      // The line's last byte, or its LF when the line is empty: one load from
      // a table says whether that byte ends a piece.
      const std::size_t last = line_size - static_cast<std::size_t>(line_size != 0);
      return kEndsPiece.of[static_cast<unsigned char>(line[last])];
    } else {
      // The same with a CR before the LF, which the table would count: the
      // line's last byte (a byte of the window when the line is empty, which
      // does not count).
      const bool last_not_space = line[(line_size - 1) % kKernelWindow] != ' ';
      return static_cast<std::size_t>(last_not_space & (line_size != 0));
    }
  }
};

// The reads for the window type Window.
template <LineWindow Window>
using LineReads = std::conditional_t<Window::kHead == kKernelWindow && Masks::kShiftsByCount,
                                     ReadsOffTheWindow, ReadsOffTheBytes>;

}  // namespace
}  // namespace script_parser::line_kernels::window_loop
