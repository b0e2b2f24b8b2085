// The loop the vector kernels share: a line that fits in one 64-byte window
// is divided from that window's bit masks, with no branch on the kind of
// line; a longer one, up to kKernelLineReach - 1 bytes, window by window.
// Included only by the kernel files, each with its own Window type:
//
//   Window::load(p)          reads the 64 bytes at p (any alignment)
//   Window::lowZeros(bits)   the number of zero bits below the lowest set
//                            bit of bits (not 0), as a size: lowZeros below,
//                            unless the instruction set has a cheaper way
//   w.equal(c)               bit i set iff byte i is c
//   w.anyEqual(c)            non-zero iff some byte is c
//   w.storeSpacesAsPlus(p, turn)  writes the 64 bytes to p, spaces as '+'
//                            when turn is true
//   Window::kHead            how many of a line's first bytes the loop looks
//                            at for its leading spaces, and of its first
//                            non-space bytes for its command word: 16, 32
//                            or 64 (a power of two)
//   w.headEqual(c)           bit i set iff byte i < kHead is c
//   Window::Head             kHead bytes (the Window itself when kHead is
//                            64), with load, equal and storeSpacesAsPlus as
//                            a window has them, and
//     h.notLowercase()       bit i set iff byte i is not a letter a-z, or
//                            i >= kHead
//     h.store(p)             writes the kHead bytes to p
//
// A head shorter than the window spares a kernel with narrow registers the
// work of full-window masks that nearly every line would not need: few lines
// have 16 leading spaces or a command word of 16 letters. Such a line leaves
// the loop for the long way.
//
// The input goes in chunks. One pass over a chunk finds its LFs, so that
// each line's start is known without waiting for the line before; and CRs
// are rare, so a chunk without one is divided by a loop that never looks.
//
// Each kernel file compiles this loop for its own instruction set, so every
// kernel gets a copy of its own: everything here is in an unnamed namespace,
// and each kernel's Window type in its file's. Nothing here then has a name
// the linker could share between kernels, and a copy built for AVX2 never
// runs where only SSE2 may (tests/check_kernel_symbols.sh holds each object
// built with instruction-set flags to that). For the same reason this file
// calls nothing of the standard library, whose inline functions are shared,
// and uses no intrinsics.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_kernels/kernel.h"

namespace script_parser::line_kernels::window_loop {
// NOLINTNEXTLINE(cert-dcl59-cpp): a copy for each kernel file is the point
namespace {

// Returns the number of zero bits below the lowest set bit of `bits` (not 0),
// as a size, to be added to pointers.
inline std::size_t lowZeros(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}

// Returns the number of zero bits above the highest set bit of `bits` (not 0).
inline std::size_t highZeros(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_clzll(bits));
}

// Lines starting in one chunk are divided by one loop, after one pass over
// the chunk has found its LFs and whether it holds a CR.
inline constexpr std::size_t kChunk = 4096;

// What one pass over a chunk found: a mask of LFs for each 64-byte block it
// indexed, then zero words as far as a line starting in the last indexed
// block could look; and whether any indexed block holds a CR.
struct ChunkIndex {
  static constexpr std::size_t kMaxBlocks = (kChunk + kKernelReadSpan) / kKernelWindow;
  static constexpr std::size_t kLookAhead = kKernelLineReach / kKernelWindow + 1;
  std::uint64_t lf[kMaxBlocks + kLookAhead];
  bool has_cr;
};

// Indexes the whole blocks of the `reach` bytes from `in` (a line's start),
// reach <= kChunk + kKernelReadSpan, but no further than the block where
// the first line longer than the kernels take ends: the kernel stops at that
// line, and comes back after it, so indexing past it would be done again.
template <typename Window>
inline void indexChunk(const char* in, std::size_t reach, ChunkIndex& index) {
  const std::size_t blocks = reach / kKernelWindow;
  // A line too long for the kernels leaves at least this many whole blocks
  // without an LF before the block of its LF; only such a line is measured.
  constexpr std::size_t kLongRun = kKernelLineReach / kKernelWindow - 1;
  std::uint64_t cr = 0;
  std::size_t run = 0;  // blocks without an LF since the last one with
  std::size_t block = 0;
  while (block < blocks) {
    const std::size_t base = block * kKernelWindow;
    const Window window = Window::load(in + base);
    const std::uint64_t lf = window.equal('\n');
    index.lf[block++] = lf;
    cr |= window.anyEqual('\r');
    if (lf == 0) {
      ++run;
      continue;
    }
    if (run >= kLongRun) {
      // The line ending here started after the last LF before the run, or
      // at `in`. (A line longer than the chunk is indexed to the end, which
      // costs less than dividing it the plain way.)
      const std::size_t first_of_run = block - 1 - run;
      const std::size_t line_start =
          first_of_run == 0 ? 0
                            : first_of_run * kKernelWindow - highZeros(index.lf[first_of_run - 1]);
      if (base + Window::lowZeros(lf) - line_start >= kKernelLineReach) break;
    }
    run = 0;
  }
  for (std::size_t i = 0; i < ChunkIndex::kLookAhead; ++i) index.lf[block + i] = 0;
  index.has_cr = cr != 0;
}

// Returns the LFs of the 64 bytes from `at`: bit i set iff byte at + i is one.
// `at` lies in an indexed block, or the first zero word after them.
inline std::uint64_t lfsFrom(const ChunkIndex& index, std::size_t at) {
  const std::size_t word = at / kKernelWindow;
  const std::size_t offset = at % kKernelWindow;
  return (index.lf[word] >> offset) |
         ((index.lf[word + 1] << 1)  // NOLINT(clang-analyzer-core.UndefinedBinaryOperatorResult)
          << (kKernelWindow - 1 - offset));
}

// Returns how many bytes from `at` on come before the first that `stops`
// sets a bit for (which must come), looking head by head.
template <typename Window, typename Stops>
inline std::size_t runLength(const char* at, Stops stops) {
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
// word than the window's head shows), the rarer case, written for clarity.
// Returns the end of what it wrote. It is called between runs of the loop
// over one-window lines, never from inside it, so that loop's registers stay
// the loop's own.
template <typename Window, bool kMayHoldCr>
inline char* divideLongLine(const char* line, std::size_t to_lf, char* out) {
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

// What a run of the one-window loop did, and, when it stopped before the
// end of its lines, the LFs of the 64 bytes from where it stopped as the
// index gives them (bit i set iff byte i from there is one), so that the
// line it left is not looked up again.
struct WindowRun {
  KernelProgress progress;
  std::uint64_t lfs_at_stop;
};

// Divides the lines from `start` on that start before `size` and fit in one
// window, each from the bit masks of that window alone, with no branch on the
// kind of line; stops at the first line that does not fit, or whose leading
// spaces or command word reach past the window's head.
// kMayHoldCr false: the index holds no CR.
template <typename Window, bool kMayHoldCr>
inline WindowRun divideWindowLines(const char* in, std::size_t start, std::size_t size,
                                   const ChunkIndex& index, char* out) {
  std::uint64_t lines = 0;
  std::uint64_t ahead = 0;
  while (start < size) {
    // The LFs from `start` on, from the index. Each line's start follows from
    // the index alone, not from a load of the line before, so the CPU can
    // work on several lines at once.
    ahead = lfsFrom(index, start);
    if (ahead == 0) break;
    const char* const line = in + start;
    // Counts are 64-bit, as the pointers they are added to.
    const auto to_lf = Window::lowZeros(ahead);
    const Window window = Window::load(line);

    // A CR right before the LF is part of the line end; any other CR before
    // the LF keeps the line from being a comment or having a command word.
    std::size_t line_size = to_lf;
    bool plain = true;
    if constexpr (kMayHoldCr) {
      const std::uint64_t cr = window.equal('\r');
      line_size -= ((cr << 1) >> to_lf) & 1;
      plain = (cr & ((std::uint64_t{1} << line_size) - 1)) == 0;
    }

    // The first byte that is not a space: inside the line, or its CR or LF
    // when the line is all spaces, so a '#' there is always the line's own.
    // (Or the head's end, when the head is all spaces: such a line leaves the
    // loop below.)
    constexpr std::size_t kHead = Window::kHead;
    static_assert(kHead <= kKernelWindow && (kHead & (kHead - 1)) == 0);
    const std::uint64_t spaces = window.headEqual(' ');
    const auto first = Window::lowZeros(~spaces);

    // Letters a-z from the first non-space byte: none when it is not one.
    // Where the head is the whole window, they are read off the line's own
    // window, so that where the line's output ends (and with it where the
    // next line's output starts) does not wait for a second load, which
    // would lengthen the path from one line to the next; a narrower head
    // reads them off the word's own load. (Not off the word's store below:
    // a compiler short of registers may read that back from the output,
    // which would chain every line to the one before through store
    // forwarding.) The LF is not a letter, so the window always shows
    // where the word ends.
    using Head = typename Window::Head;
    const Head word = Head::load(line + first);
    std::size_t word_reach = 0;
    if constexpr (kHead == kKernelWindow) {
      word_reach = Window::lowZeros(window.notLowercase() >> first);
    } else {
      word_reach = Window::lowZeros(word.notLowercase());
      // The head does not show where the leading spaces or the word end.
      if (((first | word_reach) & kHead) != 0) break;
    }
    const bool comment = plain & (line[first] == '#');
    const std::size_t word_size = word_reach * static_cast<std::size_t>(plain);

    // The command word line, or nothing: always stored, counted only when there.
    word.store(out);
    out += word_size;
    *out = '\n';
    out += static_cast<std::size_t>(word_size != 0);

    // The comment as it is, or the pieces line: the line with its spaces as
    // '+', and one '+' more when it is not empty and does not end in a space.
    window.storeSpacesAsPlus(out, !comment);
    std::size_t ends_in_piece = 0;
    if constexpr (kHead == kKernelWindow) {
      ends_in_piece = (((~spaces) << 1) >> line_size) & 1;
    } else if constexpr (!kMayHoldCr) {
      // Past the head, the line's last byte itself, or its LF when the line
      // is empty: one load from a table says whether that byte ends a piece.
      const std::size_t last = line_size - static_cast<std::size_t>(line_size != 0);
      ends_in_piece = kEndsPiece.of[static_cast<unsigned char>(line[last])];
    } else {
      // The same with a CR before the LF, which the table would count: the
      // line's last byte (a byte of the window when the line is empty, which
      // does not count).
      const bool last_not_space = line[(line_size - 1) % kKernelWindow] != ' ';
      ends_in_piece = static_cast<std::size_t>(last_not_space & (line_size != 0));
    }
    out += line_size;
    *out = '+';
    out += ends_in_piece & static_cast<std::size_t>(!comment);
    *out = '\n';
    out += 1;

    start += to_lf + 1;
    ++lines;
  }
  return {{in + start, out, lines}, ahead};
}

// Divides the lines that start in the first `size` bytes from `in`, each of
// which has its whole input window indexed, until a line's LF is not within
// its reach. The caller has checked that the output has room for them all.
template <typename Window, bool kMayHoldCr>
inline KernelProgress divideIndexedLines(const char* in, std::size_t size, const ChunkIndex& index,
                                         char* out) {  // NOLINT(readability-non-const-parameter)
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
      further = lfsFrom(index, stop + to_lf);
    }
    if (further == 0) break;
    to_lf += Window::lowZeros(further);
    progress.out = divideLongLine<Window, kMayHoldCr>(progress.in, to_lf, progress.out);
    progress.in += to_lf + 1;
    ++progress.lines;
  }
  return progress;
}

// The kernel itself, with the signature of LineKernel.
template <typename Window>
inline KernelProgress divideLines(const char* in, const char* in_end,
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

}  // namespace
}  // namespace script_parser::line_kernels::window_loop
