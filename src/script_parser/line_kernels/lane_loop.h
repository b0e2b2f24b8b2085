// The loop the lane kernels share: plain C++ a lane at a time, a general
// register's worth of bytes (eight on a 64-bit CPU, four on a 32-bit one).
// portable.cc compiles it for every CPU without a vector kernel; zbb.cc for
// riscv64 cores that count zeros in one instruction and load unaligned lanes
// fast. Each keeps the kernel contract of kernel.h.
//
// A line goes in one pass over its lanes after the command word: each lane
// is tested for the line's end and written out as pieces at once, the
// bytes past the end included (scratch, which the next output replaces).
// The command word is copied a lane at a time, or, where lanes move through
// slots, a byte at a time (copyWordByBytes says why).
// Tests on a lane are exact per byte: no carry or borrow crosses from one
// byte into the next, so they hold in either byte order, and lanes are read
// and written in the CPU's own. Only finding the first byte in memory
// differs: the lowest in a lane on a little-endian CPU, the highest on a
// big-endian one.
//
// A line that holds a byte from LF to CR before its LF (a CR before the LF,
// a vertical tab, a form feed) is divided by the per-line definition: such
// lines are rare.
//
// Bounds: from a line's start it reads at most kKernelLineReach bytes and a
// lane less one; for a line it writes the command word (as lanes, one at
// least even for no word), its LF, the pieces line's lanes, the last lane of
// each reaching up to a lane less one byte past its end, and the final '+'
// and LF: at most 2 * kKernelLineReach bytes, within kKernelOutputRoom.
// Where lanes move through slots (LanesThroughSlots), it reads and writes the
// slots that hold those bytes instead (but for the command word's, copied a
// byte at a time), and one slot more after a run of lanes. So it also reads
// up to 7 bytes before a line's start and before `out` (writing the latter
// back unchanged, as kernel.h allows), and counts its output room only up to
// the last whole slot before `out_end`, so that no slot it writes reaches
// past it.
//
// As with window_loop.h, each kernel file compiles a copy of its own:
// everything here is in an unnamed namespace and calls nothing of the
// standard library (the per-line definition is reached through
// writeLineDivisionAt, compiled for the CPU family's baseline).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "line_division.h"
#include "line_kernels/kernel.h"
#include "line_kernels/lanes.h"

namespace script_parser::line_kernels::lane_loop {
// NOLINTNEXTLINE(cert-dcl59-cpp): a copy for each kernel file is the point
namespace {

using lanes::bitsIntoSlot;
using lanes::kLaneBytes;
using lanes::Lane;
using lanes::LaneReader;
using lanes::LaneWriter;
using lanes::loadLane;

inline constexpr Lane kEachByte = ~Lane{0} / 0xFF;  // 0x0101...01
// Lines longer than this are rare: one in eight of real scripts.
inline constexpr std::size_t kLongLine = 64;

// The tests on a lane, each giving the high bit of each byte that passes and
// no other bit. Their constants are fields, made from a byte pattern the
// compiler cannot see through (kernelEachByte): as known constants, a
// compiler rebuilds each at every use, and a 64-bit one takes two
// instructions on some CPUs (s390x); as values, they stay in registers or
// are read by the instruction that uses them.
class LaneTests {
 public:
  explicit LaneTests(Lane each_byte)
      : high_(each_byte * 0x80),
        low_(each_byte * 0x7F),
        space_(each_byte * ' '),
        from_a_(each_byte * (0x80U - 'a')),
        past_z_(each_byte * (0x7FU - 'z')),
        from_lf_(each_byte * (0x80U - '\n')),
        past_cr_(each_byte * (0x7FU - '\r')) {}

  // Returns the high bit of each byte of `lane` that is a space.
  Lane spaces(Lane lane) const {
    const Lane differs = lane ^ space_;
    // A byte's low seven bits plus 0x7F reach its high bit iff any is set.
    return ~(((differs & low_) + low_) | differs) & high_;
  }

  // Returns the high bit of each byte of `lane` that is a letter a-z.
  Lane lowercase(Lane lane) const { return within(lane, from_a_, past_z_); }

  // Returns the high bit of each byte of `lane` from LF to CR.
  Lane lineEnds(Lane lane) const { return within(lane, from_lf_, past_cr_); }

  // Returns the high bits alone.
  Lane highBits() const { return high_; }

 private:
  // Bytes of at least `low` and at most `high` (both below 0x80), given as
  // the patterns that take a byte's low bits to its high bit from `low` on
  // and past `high`.
  Lane within(Lane lane, Lane from_low, Lane past_high) const {
    const Lane low_bits = lane & low_;
    return (low_bits + from_low) & ~(low_bits + past_high) & ~lane & high_;
  }

  Lane high_, low_, space_, from_a_, past_z_, from_lf_, past_cr_;
};

// Where in memory the first byte of a lane lies whose high bit a mark sets:
// first_marked(marks) for marks not 0, from the lane's start. The CPU
// decides how: each kernel file's lanes name one of these (FirstMarked).

// Counts zero bits in one instruction: the lowest byte's on a little-endian
// CPU, the highest's on a big-endian one. In the lane's own width, since on
// a 32-bit CPU a 64-bit count is a C library routine.
class CountedZeros {
 public:
  explicit CountedZeros(Lane /*each_byte*/) {}

  std::size_t operator()(Lane marks) const {
    if constexpr (std::endian::native == std::endian::big) {
      if constexpr (kLaneBytes == sizeof(unsigned)) {
        return static_cast<unsigned>(__builtin_clz(marks)) / 8;
      } else {
        return static_cast<unsigned>(__builtin_clzll(marks)) / 8;
      }
    } else if constexpr (kLaneBytes == sizeof(unsigned)) {
      return static_cast<unsigned>(__builtin_ctz(marks)) / 8;
    } else {
      return static_cast<unsigned>(__builtin_ctzll(marks)) / 8;
    }
  }
};

// Where the count would be a C library routine (little-endian CPUs only):
// the lowest mark, moved to its byte's low bit, is 1 << (8 * n) for the n-th
// byte; times a lane whose bytes count up from the top, it leaves n in the
// top byte.
class MultipliedZeros {
 public:
  explicit MultipliedZeros(Lane each_byte) : count_from_top_(countFromTop(each_byte)) {}

  std::size_t operator()(Lane marks) const {
    const Lane lowest = (marks & (~marks + 1)) >> 7;
    return static_cast<std::size_t>((lowest * count_from_top_) >> (8 * (kLaneBytes - 1)));
  }

 private:
  // Returns the lane whose bytes count up from the top: 0 in the top byte,
  // 1 in the next, and so on down (each byte of `each_byte` is 1).
  static Lane countFromTop(Lane each_byte) {
    Lane lane = 0;
    for (std::size_t byte = 1; byte < kLaneBytes; ++byte) lane += each_byte >> (8 * byte);
    return lane;
  }

  Lane count_from_top_;
};

// Returns 0x0101...01: for 64-bit lanes, read where the compiler cannot fold
// it (see LaneTests). A 32-bit constant is an operand of the instruction
// that uses it, and a 32-bit CPU has too few registers to hold seven lanes.
inline Lane kernelEachByte() {
  if constexpr (kLaneBytes < 8) {
    return kEachByte;
  } else {
    static volatile Lane each_byte = kEachByte;
    return each_byte;
  }
}

// Returns the byte of `lane` that comes first in memory.
inline unsigned firstByte(Lane lane) {
  if constexpr (std::endian::native == std::endian::big) {
    return static_cast<unsigned>(lane >> (8 * (kLaneBytes - 1)));
  } else {
    return static_cast<unsigned>(lane & 0xFF);
  }
}

// Returns the marks `marks` gives the first lane after the one at `from +
// offset` that it marks any byte of, and advances `offset` to that lane;
// returns 0 when no such lane starts before `limit`. Lines whose first lane
// does not decide come here: few do.
template <typename Moves, typename Marks>
Lane marksPastFirstLane(const char* from, std::size_t limit, std::size_t& offset, Marks marks) {
  Lane marked = 0;
  do {
    offset += kLaneBytes;
    if (offset >= limit) break;
    marked = marks(Moves::load(from + offset));
  } while (marked == 0);
  return marked;
}

// Returns true iff `byte` is a letter a-z: the kernels' own copy of
// line_division.cc's test (nothing here reaches out of its kernel's object),
// as one comparison, which GCC 12 does not make of two on riscv64 (the
// bench's riscv64 rows, bench/instructions_per_cpu.sh, count the cost).
inline bool isLowercaseLetter(char byte) {
  return static_cast<unsigned>(static_cast<unsigned char>(byte)) - 'a' <= 'z' - 'a';
}

// What copyWordByBytes returns when letters fill every byte it may look at,
// so that the line's LF is not within the reach.
inline constexpr std::size_t kWordPastReach = ~std::size_t{0};

// Writes the command word at `word` (its letters a-z) to `out` a byte at a
// time, and no byte past it, and returns its size; returns kWordPastReach
// when letters fill the `reach` bytes from `word`. For lanes that move
// through slots, where a word's lane would cost a join of two slots and a
// merge into two more on top of its tests, more than copying its letters
// (under four on average, and none on many lines of real scripts): fewer
// instructions a line on riscv64's baseline, by the bench's riscv64
// portable row.
inline std::size_t copyWordByBytes(const char* word, std::size_t reach, char* out) {
  const char* const word_reach = word + reach;
  const char* from = word;
  while (isLowercaseLetter(*from)) {
    *out++ = *from++;
    if (from == word_reach) return kWordPastReach;
  }
  return static_cast<std::size_t>(from - word);
}

// Divides the line at `line` by the per-line definition into `out` and
// returns the byte after its LF; returns nullptr, and writes nothing, when
// its LF is not within kKernelLineReach bytes.
inline const char* divideByDefinition(const char* line, char*& out) {
  const auto* const lf = static_cast<const char*>(__builtin_memchr(line, '\n', kKernelLineReach));
  if (lf == nullptr) return nullptr;
  const auto size = static_cast<std::size_t>(lf - line);
  const std::size_t line_size = size > 0 && line[size - 1] == '\r' ? size - 1 : size;
  out = writeLineDivisionAt(line, line_size, out);
  return lf + 1;
}

// How a kernel's lanes move between memory and registers: the piece of the
// loop that differs by CPU. Each kernel file spells out its lanes as one
// type, one of these two ways with its FirstMarked beside it. Each gives
//   Reader, Writer, load(p)   lanes.h's reader, writer and loadLane, one way
//   roomEnd(out_end)          where the loop's output room ends
//   piecesHead(head, line)    the line's first lane (`head`, read by `line`)
//                             for its pieces line
//   kWordByBytes              whether the command word is copied a byte at a
//                             time (copyWordByBytes), not a lane at a time
// and the kernel file's type adds
//   FirstMarked               how a lane's first marked byte is found
//                             (CountedZeros, MultipliedZeros)

// Lanes that move as they lie, where unaligned loads and stores are cheap.
// The command word is copied a lane at a time, up to a lane less one byte
// past it.
struct LanesAsTheyLie {
  static constexpr bool kWordByBytes = false;
  using Reader = LaneReader<false>;
  using Writer = LaneWriter<false>;

  static Lane load(const char* from) { return loadLane<false>(from); }

  static const char* roomEnd(const char* out_end) { return out_end; }

  // Read again: keeping it would take a register.
  static Lane piecesHead(Lane /*head*/, Reader& line) { return line.at(0); }
};

// Lanes that move through slots (lanes.h). The command word is copied a
// byte at a time (copyWordByBytes says why); slots are written whole, so the
// output room ends where the last whole slot in it does.
struct LanesThroughSlots {
  static constexpr bool kWordByBytes = true;
  using Reader = LaneReader<true>;
  using Writer = LaneWriter<true>;

  static Lane load(const char* from) { return loadLane<true>(from); }

  static const char* roomEnd(const char* out_end) { return out_end - bitsIntoSlot(out_end) / 8; }

  // Not read again: through slots, reading a lane costs most.
  static Lane piecesHead(Lane head, Reader& /*line*/) { return head; }
};

// Divides lines as divideLines below does, into output room that ends at
// `room_end`, where the lanes' way lets their stores reach (Moves::roomEnd).
// A function of its own, called once a run of lines: inlined into a
// kernel's entry point, it lost GCC's best register choices on i386 and
// ppc64el; and its room's end is worked out before the call, as a change to
// it inside cost instructions on armhf (the bench's portable rows of those
// CPUs show both).
template <typename Moves>
[[gnu::noinline]] KernelProgress divideLinesWithin(const char* in, const char* in_end, char* out,
                                                   const char* room_end) {
  std::uint64_t lines = 0;
  const Lane each_byte = kernelEachByte();
  const LaneTests tests(each_byte);
  const typename Moves::FirstMarked first_marked(each_byte);
  const Lane high_bits = tests.highBits();
  // The caller comes back after each line too long for the kernel, so the
  // first line is the likeliest to be another: a search for its LF tells at
  // once, for about what the search for its end below would cost.
  if (in_end - in < static_cast<std::ptrdiff_t>(kKernelReadSpan) ||
      room_end - out < static_cast<std::ptrdiff_t>(kKernelOutputRoom) ||
      __builtin_memchr(in, '\n', kKernelLineReach) == nullptr) {
    return {in, out, 0};
  }
  // The last line start, and the last output position, from which a line
  // may be taken.
  const char* const last_in = in_end - kKernelReadSpan;
  const char* const last_out = room_end - kKernelOutputRoom;
  while (in <= last_in && out <= last_out) {
    // The first byte that is not a space (the line end, at the latest), and
    // the letters a-z from there: the command word, when the line has no CR.
    // (The first lane nearly always decides each: the search past it is
    // kept off the common path.)
    const auto not_spaces = [&](Lane lane) { return ~tests.spaces(lane) & high_bits; };
    std::size_t first = 0;
    typename Moves::Reader line(in);
    const Lane head = line.at(0);
    Lane others = not_spaces(head);
    if (others == 0) [[unlikely]] {
      others = marksPastFirstLane<Moves>(in, kKernelLineReach, first, not_spaces);
    }
    if (others == 0) break;  // spaces past the reach: no LF within it
    first += first_marked(others);
    std::size_t word_size = 0;
    bool comment = false;
    // The word's copy stays in the loop, not in the piece: as a function of
    // the piece, in any form tried, GCC 12 made worse register choices for
    // the loop (the bench's ppc64el and i386 portable rows).
    if constexpr (Moves::kWordByBytes) {
      word_size = copyWordByBytes(in + first, kKernelLineReach - first, out);
      if (word_size == kWordPastReach) break;  // no LF within the reach
      comment = in[first] == '#';
    } else {
      const auto not_lowercase = [&](Lane lane) { return ~tests.lowercase(lane) & high_bits; };
      typename Moves::Reader word(in + first);
      const Lane word_lane = word.at(0);
      Lane not_letters = not_lowercase(word_lane);
      if (not_letters == 0) [[unlikely]] {
        not_letters = marksPastFirstLane<Moves>(in + first, kKernelLineReach - first, word_size,
                                                not_lowercase);
      }
      if (not_letters == 0) break;  // letters past the reach: no LF within it
      word_size += first_marked(not_letters);
      comment = firstByte(word_lane) == '#';
      // A lane at a time, up to a lane less one byte past the word. (Lanes
      // that move through slots copy it by bytes: a writer of these lanes
      // has nothing left to finish.)
      typename Moves::Writer word_line(out);
      word_line.put(0, word_lane);
      for (std::size_t at = kLaneBytes; at < word_size; at += kLaneBytes) {
        word_line.put(at, word.at(at));
      }
    }

    // The command word line, taken back below if the line turns out to
    // hold a CR.
    char* const line_out = out;
    out += word_size;
    *out = '\n';
    out += static_cast<std::size_t>(word_size != 0);

    // The pieces line (or the comment as it is), a lane at a time, up to
    // the first byte from LF to CR. Past the first kLongLine bytes, the
    // rest of the reach is searched for the LF first, so that a line too
    // long for the kernel costs little before the caller takes it.
    const Lane step = comment ? 0 : '+' - ' ';
    typename Moves::Writer pieces(out);
    const auto pieces_lane = [&](std::size_t at, Lane lane) {
      pieces.put(at, lane + (tests.spaces(lane) >> 7) * step);
      return tests.lineEnds(lane);
    };
    // The line's first lane is read once where reading it costs most (with
    // slots), and again where keeping it would take a register.
    std::size_t at = 0;
    Lane ends = pieces_lane(0, Moves::piecesHead(head, line));
    while (ends == 0 && (at += kLaneBytes) < kLongLine) ends = pieces_lane(at, line.at(at));
    if (ends == 0 && __builtin_memchr(in + at, '\n', kKernelLineReach - at) != nullptr)
        [[unlikely]] {
      for (; at < kKernelLineReach; at += kLaneBytes) {
        ends = pieces_lane(at, line.at(at));
        if (ends != 0) break;
      }
    }
    if (ends == 0) {  // no LF within the reach: the caller takes the line
      out = line_out;
      break;
    }
    pieces.finish(at + kLaneBytes);
    const std::size_t line_size = at + first_marked(ends);
    if (in[line_size] != '\n') [[unlikely]] {
      out = line_out;
      const char* const next = divideByDefinition(in, out);
      if (next == nullptr) break;
      in = next;
      ++lines;
      continue;
    }
    out += line_size;
    *out = '+';
    out += static_cast<std::size_t>(!comment && line_size > 0 && in[line_size - 1] != ' ');
    *out++ = '\n';
    in += line_size + 1;
    ++lines;
  }
  return {in, out, lines};
}

// The kernel itself, with the signature of LineKernel; Moves: its lanes, as
// its kernel file spells them out (above).
template <typename Moves>
KernelProgress divideLines(const char* in, const char* in_end, char* out, const char* out_end) {
  return divideLinesWithin<Moves>(in, in_end, out, Moves::roomEnd(out_end));
}

}  // namespace
}  // namespace script_parser::line_kernels::lane_loop
