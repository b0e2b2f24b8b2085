// The loop the vector kernels share: a line that fits in one 64-byte window
// is divided from that window's bit masks, with no branch on the kind of
// line; a longer one, up to kKernelLineReach - 1 bytes, window by window.
// A kernel file gives it a type that meets LineWindow below (how a window is
// loaded, compared and stored) and calls divideLines<ItsWindow>.
//
// Outline, top-down:
//   divideLines          the kernel's entry point: the input chunk by chunk
//     indexChunk         one pass over a chunk: the LFs of each window, and
//                        whether the chunk holds a CR
//     divideIndexedLines the chunk's lines, in runs of the one-window loop
//       divideWindowLines  the one-window loop: the hot path
//       divideLongLine     a line that loop leaves, head by head and window
//                          by window (the rarer case, written for clarity)
// What differs by CPU is chosen once and handed to the loop as a piece:
// how 64-bit masks are worked on (Masks: whole, or in 32-bit halves), and
// where the one-window loop reads a line's command word reach and last byte
// (LineReads: off the window's masks, or off the bytes, for a head narrower
// than the window or masks in halves). The loops then read the same on
// every CPU. Whether a chunk may hold a CR is a template argument of the
// loops, not a property of the CPU.
//
// The input goes in chunks. One pass over a chunk finds its LFs, so that
// each line's start is known without waiting for the line before; and CRs
// are rare, so a chunk without one is divided by a loop that never looks.
//
// Each kernel file compiles this loop for its own instruction set, so every
// kernel gets a copy of its own: everything here is in an unnamed namespace,
// and each kernel's window type in its file's. Nothing here then has a name
// the linker could share between kernels, and a copy built for AVX2 never
// runs where only SSE2 may (tests/check_kernel_symbols.sh holds each object
// built with instruction-set flags to that). For the same reason this file
// calls nothing of the standard library, whose inline functions are shared,
// and uses no intrinsics. Its preconditions are asserts, checked in Debug
// and sanitizer builds.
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
// known when compiling takes some 8 instructions, and GCC calls a C library
// routine to count a whole mask's zero bits. So zeros are counted a half at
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

  // Two masks shifted by up to 63 take some 30 instructions in 32-bit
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

template <LineWindow Window>
void indexChunk(const char* in, std::size_t reach, ChunkIndex& index);
template <LineWindow Window, bool kMayHoldCr>
KernelProgress divideIndexedLines(const char* in, std::size_t size, const ChunkIndex& index,
                                  char* out);

// The kernel itself, with the signature of LineKernel.
template <LineWindow Window>
KernelProgress divideLines(const char* in, const char* in_end,
                           char* out,  // NOLINT(readability-non-const-parameter)
                           const char* out_end) {
  KernelProgress progress{in, out, 0};
  ChunkIndex index;
  for (;;) {
    const auto input = static_cast<std::size_t>(in_end - progress.in);
    const auto room = static_cast<std::size_t>(out_end - progress.out);
    if (input < kKernelReadSpan || room < kKernelOutputRoom) break;
    // Lines may start anywhere that leaves their input window, and only so
    // far that their output fits: a line of n bytes and its LF give at most
    // 2n + 3 bytes (n >= 1) or 1 byte (n = 0), so at most 2.5 bytes a byte of
    // input, and the last line's stores reach kKernelOutputRoom further.
    std::size_t size = input - kKernelReadSpan + 1;
    size = size < kChunk ? size : kChunk;
    const std::size_t fits = (room - kKernelOutputRoom) * 2 / 5;
    size = size < fits ? size : fits;
    if (size == 0) break;

    indexChunk<Window>(progress.in, size + kKernelReadSpan - 1, index);
    const KernelProgress chunk =
        index.has_cr ? divideIndexedLines<Window, true>(progress.in, size, index, progress.out)
                     : divideIndexedLines<Window, false>(progress.in, size, index, progress.out);
    const bool stopped_early = chunk.in < progress.in + size;
    progress = {chunk.in, chunk.out, progress.lines + chunk.lines};
    if (stopped_early) break;  // a line the kernel does not take
  }
  return progress;
}

// Indexes the whole windows of the `reach` bytes from `in` (a line's start),
// but no further than the window where the first line longer than the
// kernels take ends: the kernel stops at that line, and comes back after it,
// so indexing past it would be done again.
template <LineWindow Window>
void indexChunk(const char* in, std::size_t reach, ChunkIndex& index) {
  assert(reach <= kChunk + kKernelReadSpan);
  const std::size_t windows = reach / kKernelWindow;
  // A line too long for the kernels leaves at least this many whole windows
  // without an LF before the window of its LF; only such a line is measured.
  constexpr std::size_t kLongRun = kKernelLineReach / kKernelWindow - 1;
  std::uint64_t cr = 0;
  std::size_t run = 0;  // windows without an LF since the last one with
  std::size_t next = 0;
  while (next < windows) {
    const std::size_t base = next * kKernelWindow;
    const Window window = Window::load(in + base);
    const std::uint64_t lf = window.equal('\n');
    index.lf[next++] = lf;
    cr |= window.anyEqual('\r');
    if (lf == 0) {
      ++run;
      continue;
    }
    if (run >= kLongRun) {
      // The line ending here started after the last LF before the run, or
      // at `in`. (A line longer than the chunk is indexed to the end, which
      // costs less than dividing it the plain way.)
      const std::size_t first_of_run = next - 1 - run;
      const std::size_t line_start =
          first_of_run == 0
              ? 0
              : first_of_run * kKernelWindow - Masks::highZeros(index.lf[first_of_run - 1]);
      if (base + Window::lowZeros(lf) - line_start >= kKernelLineReach) break;
    }
    run = 0;
  }
  for (std::size_t i = 0; i < ChunkIndex::kLookAhead; ++i) index.lf[next + i] = 0;
  index.windows = next;
  index.has_cr = cr != 0;
}

// What a run of the one-window loop did, and, when it stopped before the
// end of its lines, the LFs of the 64 bytes from where it stopped as the
// index gives them (bit i set iff byte i from there is one), so that the
// line it left is not looked up again.
struct WindowRun {
  KernelProgress progress;
  std::uint64_t lfs_at_stop;
};

template <LineWindow Window, bool kMayHoldCr>
WindowRun divideWindowLines(const char* in, std::size_t start, std::size_t size,
                            const ChunkIndex& index, char* out);
template <LineWindow Window, bool kMayHoldCr>
char* divideLongLine(const char* line, std::size_t to_lf, char* out);

// Divides the lines that start in the first `size` bytes from `in`, each of
// which has its whole input window indexed, until a line's LF is not within
// its reach. The caller has checked that the output has room for them all.
template <LineWindow Window, bool kMayHoldCr>
KernelProgress divideIndexedLines(const char* in, std::size_t size, const ChunkIndex& index,
                                  char* out) {  // NOLINT(readability-non-const-parameter)
  assert(size <= kChunk);
  KernelProgress progress{in, out, 0};
  for (;;) {
    const auto start = static_cast<std::size_t>(progress.in - in);
    const WindowRun run =
        divideWindowLines<Window, kMayHoldCr>(in, start, size, index, progress.out);
    progress = {run.progress.in, run.progress.out, progress.lines + run.progress.lines};
    const auto stop = static_cast<std::size_t>(progress.in - in);
    if (stop >= size) break;
    // A line the loop left: its LF is in the loop's last look at the index,
    // further on in the index, or the line is too long for the kernel and
    // the caller takes it.
    std::size_t to_lf = 0;
    std::uint64_t further = run.lfs_at_stop;
    while (further == 0) {
      to_lf += kKernelWindow;
      if (to_lf >= kKernelLineReach) break;
      further = Masks::lfsFrom(index, stop + to_lf);
    }
    if (further == 0) break;
    to_lf += Window::lowZeros(further);
    progress.out = divideLongLine<Window, kMayHoldCr>(progress.in, to_lf, progress.out);
    progress.in += to_lf + 1;
    ++progress.lines;
  }
  return progress;
}

// A line's size without its line end, and whether it is plain: holds no CR
// but the one of a CR LF, so that it may be a comment or have a command word.
struct LineEnd {
  std::size_t size;
  bool plain;
};

// The line end of the line of `to_lf` bytes before its LF, from its window.
// Without a CR in the chunk, every line is plain and ends at its LF.
template <LineWindow Window, bool kMayHoldCr>
LineEnd lineEndInWindow(const Window& window, std::size_t to_lf) {
  if constexpr (kMayHoldCr) {
    // A CR right before the LF is part of the line end; any other CR before
    // the LF keeps the line from being a comment or having a command word.
    const std::uint64_t cr = window.equal('\r');
    const std::size_t size = to_lf - (((cr << 1) >> to_lf) & 1);
    return {size, (cr & ((std::uint64_t{1} << size) - 1)) == 0};
  } else {
    return {to_lf, true};
  }
}

// Returns true iff the head showed where the leading spaces (`first` of
// them) and the command word (`word_reach` letters) end; a line whose head
// did not leaves the one-window loop. A head that is the whole window
// always shows them, as the window holds the line's LF: then the test is
// no test at all.
template <LineWindow Window>
bool headShows(std::size_t first, std::size_t word_reach) {
  constexpr std::size_t kUnshown = Window::kHead < kKernelWindow ? Window::kHead : 0;
  return ((first | word_reach) & kUnshown) == 0;
}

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

// Divides the lines from `start` on that start before `size` and fit in one
// window, each from the bit masks of that window alone, with no branch on the
// kind of line; stops at the first line that does not fit, or whose leading
// spaces or command word reach past the window's head.
// kMayHoldCr false: the index holds no CR.
template <LineWindow Window, bool kMayHoldCr>
WindowRun divideWindowLines(const char* in, std::size_t start, std::size_t size,
                            const ChunkIndex& index, char* out) {
  using Reads = LineReads<Window>;
  std::uint64_t lines = 0;
  std::uint64_t ahead = 0;
  while (start < size) {
    // The LFs from `start` on, from the index. Each line's start follows from
    // the index alone, not from a load of the line before, so the CPU can
    // work on several lines at once.
    ahead = Masks::lfsFrom(index, start);
    if (ahead == 0) break;
    const char* const line = in + start;
    // Counts are 64-bit, as the pointers they are added to.
    const auto to_lf = Window::lowZeros(ahead);
    const Window window = Window::load(line);
    const LineEnd end = lineEndInWindow<Window, kMayHoldCr>(window, to_lf);

    // The first byte that is not a space: inside the line, or its CR or LF
    // when the line is all spaces, so a '#' there is always the line's own.
    // (Or the head's end, when the head is all spaces: such a line leaves the
    // loop below.)
    const std::uint64_t spaces = window.headEqual(' ');
    const auto first = Window::lowZeros(~spaces);
    using Head = typename Window::Head;
    const Head word = Head::load(line + first);
    const std::size_t word_reach = Reads::commandWordReach(window, word, first);
    if (!headShows<Window>(first, word_reach)) break;
    const bool comment = end.plain & (line[first] == '#');
    const std::size_t word_size = word_reach * static_cast<std::size_t>(end.plain);

    // The command word line, or nothing: always stored, counted only when there.
    word.store(out);
    out += word_size;
    *out = '\n';
    out += static_cast<std::size_t>(word_size != 0);

    // The comment as it is, or the pieces line: the line with its spaces as
    // '+', and one '+' more when it is not empty and does not end in a space.
    window.storeSpacesAsPlus(out, !comment);
    const std::size_t ends_in_piece =
        Reads::template endsInPiece<kMayHoldCr>(line, end.size, spaces);
    out += end.size;
    *out = '+';
    out += ends_in_piece & static_cast<std::size_t>(!comment);
    *out = '\n';
    out += 1;

    start += to_lf + 1;
    ++lines;
  }
  return {{in + start, out, lines}, ahead};
}

// Returns how many bytes from `at` on come before the first that `stops`
// sets a bit for (which must come), looking head by head.
template <LineWindow Window, typename Stops>
std::size_t runLength(const char* at, Stops stops) {
  using Head = typename Window::Head;
  constexpr std::uint64_t kAll = ~std::uint64_t{0} >> (kKernelWindow - Window::kHead);
  std::size_t length = 0;
  std::uint64_t stop = 0;
  while ((stop = stops(Head::load(at + length)) & kAll) == 0) length += Window::kHead;
  return length + Window::lowZeros(stop);
}

// Divides the line of `to_lf` bytes before its LF at `line` into `out`,
// head by head and window by window: a line the one-window loop leaves
// (longer than a window, or with more leading spaces or a longer command
// word than the window's head shows). Returns the end of what it wrote. It
// is called between runs of the one-window loop, never from inside it, so
// that loop's registers stay the loop's own.
template <LineWindow Window, bool kMayHoldCr>
char* divideLongLine(const char* line, std::size_t to_lf, char* out) {
  assert(to_lf < kKernelLineReach);
  std::size_t line_size = to_lf;
  bool plain = true;
  if constexpr (kMayHoldCr) {
    line_size -= static_cast<std::size_t>(line[to_lf - 1] == '\r');
    for (std::size_t at = 0; at < line_size; at += kKernelWindow) {
      const std::uint64_t cr = Window::load(line + at).equal('\r');
      const std::size_t left = line_size - at;
      plain &= (left >= kKernelWindow ? cr : cr & ((std::uint64_t{1} << left) - 1)) == 0;
    }
  }

  // The first byte that is not a space (the line end when there is none),
  // and the command word: the letters a-z from there.
  using Head = typename Window::Head;
  const std::size_t first =
      runLength<Window>(line, [](const Head& head) { return ~head.equal(' '); });
  const bool comment = plain & (line[first] == '#');
  const std::size_t word_size =
      // cppcheck-suppress knownConditionTrueFalse ; it reads kMayHoldCr as false
      plain ? runLength<Window>(line + first, [](const Head& head) { return head.notLowercase(); })
            : 0;
  if (word_size != 0) {
    for (std::size_t at = 0; at < word_size; at += Window::kHead) {
      Head::load(line + first + at).store(out + at);
    }
    out += word_size;
    *out++ = '\n';
  }

  // Whole windows, then the rest in heads: a line just past a window should
  // not cost two. (When the head is the window, windows take it all.)
  std::size_t at = 0;
  constexpr std::size_t kShortOfWhole = Window::kHead < kKernelWindow ? kKernelWindow - 1 : 0;
  for (; at + kShortOfWhole < line_size; at += kKernelWindow) {
    Window::load(line + at).storeSpacesAsPlus(out + at, !comment);
  }
  for (; at < line_size; at += Window::kHead) {
    Head::load(line + at).storeSpacesAsPlus(out + at, !comment);
  }
  out += line_size;
  if (!comment && line[line_size - 1] != ' ') *out++ = '+';
  *out++ = '\n';
  return out;
}

}  // namespace
}  // namespace script_parser::line_kernels::window_loop
