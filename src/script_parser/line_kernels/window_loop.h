// The loop the vector kernels share: a line that fits in one 64-byte window
// is divided from that window's bit masks, with no branch on the kind of
// line; a longer one, up to kKernelLineReach - 1 bytes, window by window.
// Included only by the kernel files, each with its own Window type:
//
//   Window::load(p)          reads the 64 bytes at p (any alignment)
//   w.equal(c)               bit i set iff byte i is c
//   w.lowercase()            bit i set iff byte i is a letter a-z
//   w.store(p)               writes the 64 bytes to p
//   w.storeSpacesAsPlus(p, turn)  writes them, spaces as '+' when turn is true
//
// The input goes in chunks. One pass over a chunk finds its LFs, so that
// each line's start is known without waiting for the line before; and CRs
// are rare, so a chunk without one is divided by a loop that never looks.
//
// Keep this file free of intrinsics and of the standard library: each kernel
// file compiles it for its own instruction set, so anything inline it pulled
// in could be shared with code that must run on every CPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_kernels/kernel.h"

namespace script_parser::line_kernels::window_loop {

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
  std::uint64_t cr = 0;
  std::size_t line_start = 0;  // where the line after the last LF found starts
  std::size_t block = 0;
  while (block < blocks) {
    const std::size_t base = block * kKernelWindow;
    const Window window = Window::load(in + base);
    const std::uint64_t lf = window.equal('\n');
    index.lf[block++] = lf;
    cr |= window.equal('\r');
    // A block without an LF lies inside a line; at the next LF, see whether
    // that line is too long. (A line longer than the chunk is indexed to the
    // end, which costs less than dividing it the plain way.)
    if (lf == 0) continue;
    if (base + __builtin_ctzll(lf) - line_start >= kKernelLineReach) break;
    line_start = base + kKernelWindow - static_cast<std::size_t>(__builtin_clzll(lf));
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

// Returns how many bytes from `at` on `marks` sets a bit for, window by
// window, up to the first byte it does not mark (which must come).
template <typename Window, typename Marks>
inline std::size_t runLength(const char* at, Marks marks) {
  std::size_t length = 0;
  std::uint64_t others = 0;
  while ((others = ~marks(Window::load(at + length))) == 0) length += kKernelWindow;
  return length + static_cast<std::size_t>(__builtin_ctzll(others));
}

// Divides the line of `to_lf` bytes before its LF at `line`, which does not
// fit in one window (to_lf >= kKernelWindow), into `out`, window by window:
// the rarer case, written for clarity. Returns the end of what it wrote.
// It is called between runs of the loop over one-window lines, never from
// inside it, so that loop's registers stay the loop's own.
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
  const std::size_t first =
      runLength<Window>(line, [](const Window& window) { return window.equal(' '); });
  const bool comment = plain & (line[first] == '#');
  const std::size_t word_size =
      // cppcheck-suppress knownConditionTrueFalse ; it reads kMayHoldCr as false
      plain
          ? runLength<Window>(line + first, [](const Window& window) { return window.lowercase(); })
          : 0;
  if (word_size != 0) {
    for (std::size_t at = 0; at < word_size; at += kKernelWindow) {
      Window::load(line + first + at).store(out + at);
    }
    out += word_size;
    *out++ = '\n';
  }

  for (std::size_t at = 0; at < line_size; at += kKernelWindow) {
    Window::load(line + at).storeSpacesAsPlus(out + at, !comment);
  }
  out += line_size;
  if (!comment && line[line_size - 1] != ' ') *out++ = '+';
  *out++ = '\n';
  return out;
}

// Divides the lines from `start` on that start before `size` and fit in one
// window, each from the bit masks of that window alone, with no branch on the
// kind of line; stops at the first line that does not fit.
// kMayHoldCr false: the index holds no CR.
template <typename Window, bool kMayHoldCr>
inline KernelProgress divideWindowLines(const char* in, std::size_t start, std::size_t size,
                                        const ChunkIndex& index, char* out) {
  std::uint64_t lines = 0;
  while (start < size) {
    // The LFs from `start` on, from the index. Each line's start follows from
    // the index alone, not from a load of the line before, so the CPU can
    // work on several lines at once.
    const std::uint64_t ahead = lfsFrom(index, start);
    if (ahead == 0) break;
    const char* const line = in + start;
    const auto to_lf = static_cast<unsigned>(__builtin_ctzll(ahead));
    const Window window = Window::load(line);

    // A CR right before the LF is part of the line end; any other CR before
    // the LF keeps the line from being a comment or having a command word.
    unsigned line_size = to_lf;
    bool plain = true;
    if constexpr (kMayHoldCr) {
      const std::uint64_t cr = window.equal('\r');
      line_size -= static_cast<unsigned>(((cr << 1) >> to_lf) & 1);
      plain = (cr & ((std::uint64_t{1} << line_size) - 1)) == 0;
    }

    // The first byte that is not a space: inside the line, or its CR or LF
    // when the line is all spaces, so a '#' there is always the line's own.
    const std::uint64_t spaces = window.equal(' ');
    const auto first = static_cast<unsigned>(__builtin_ctzll(~spaces));
    const bool comment = plain & (line[first] == '#');

    // Letters a-z from the first non-space byte: none when it is not one.
    // (Taken from the line's window, not from the word's store below: a
    // compiler short of registers may read that back from the output, which
    // would chain every line to the one before through store forwarding.)
    const std::uint64_t letters = window.lowercase() >> first;
    const unsigned word_size = static_cast<unsigned>(__builtin_ctzll(~letters)) * plain;

    // The command word line, or nothing: always stored, counted only when there.
    Window::load(line + first).store(out);
    out += word_size;
    *out = '\n';
    out += static_cast<unsigned>(word_size != 0);

    // The comment as it is, or the pieces line: the line with its spaces as
    // '+', and one '+' more when it is not empty and does not end in a space.
    window.storeSpacesAsPlus(out, !comment);
    out += line_size;
    const auto ends_in_piece = static_cast<unsigned>((((~spaces) << 1) >> line_size) & 1);
    *out = '+';
    out += ends_in_piece & static_cast<unsigned>(!comment);
    *out = '\n';
    out += 1;

    start += to_lf + 1;
    ++lines;
  }
  return {in + start, out, lines};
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
    const KernelProgress run =
        divideWindowLines<Window, kMayHoldCr>(in, start, size, index, progress.out);
    progress = {run.in, run.out, progress.lines + run.lines};
    const auto stop = static_cast<std::size_t>(progress.in - in);
    if (stop >= size) break;
    // A line longer than a window: its LF is further on in the index, or the
    // line is too long for the kernel and the caller takes it.
    std::size_t to_lf = kKernelWindow;
    std::uint64_t further = 0;
    while (to_lf < kKernelLineReach && (further = lfsFrom(index, stop + to_lf)) == 0) {
      to_lf += kKernelWindow;
    }
    if (further == 0) break;
    to_lf += static_cast<std::size_t>(__builtin_ctzll(further));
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

}  // namespace script_parser::line_kernels::window_loop
