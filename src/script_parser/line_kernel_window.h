// The loop the vector kernels share: one 64-byte window per line, every
// question about the line answered from bit masks, no branch on the kind of
// line. Included only by the kernel files, each with its own Window type:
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

#include "line_kernel.h"

namespace script_parser::kernel_window {

// Lines starting in one chunk are divided by one loop, after one pass over
// the chunk has found its LFs and whether it holds a CR.
inline constexpr std::size_t kChunk = 1024;

// What one pass over a chunk found: a mask of LFs for each 64-byte block it
// indexed (then one zero word), and whether any of them holds a CR.
struct ChunkIndex {
  static constexpr std::size_t kMaxBlocks = (kChunk + kKernelInputWindow) / kKernelWindow;
  std::uint64_t lf[kMaxBlocks + 1];
  bool has_cr;
};

// Indexes the whole blocks of the `reach` bytes from `in` (a line's start),
// reach <= kChunk + kKernelInputWindow, but no further than the block where
// the first line longer than the window ends: the kernel stops at that line,
// and comes back after it, so indexing past it would be done again each time.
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
    // A block without an LF lies inside a long line, as does a first LF as
    // far as a window from the line's start.
    if (lf == 0 || base + __builtin_ctzll(lf) - line_start >= kKernelWindow) break;
    line_start = base + kKernelWindow - static_cast<std::size_t>(__builtin_clzll(lf));
  }
  index.lf[block] = 0;
  index.has_cr = cr != 0;
}

// Divides the lines that start in the first `size` bytes from `in`, each of
// which has its whole input window indexed, until a line's LF is not within
// its window. The caller has checked that the output has room for them all.
// kMayHoldCr false: the index holds no CR.
template <typename Window, bool kMayHoldCr>
inline KernelProgress divideIndexedLines(const char* in, std::size_t size, const ChunkIndex& index,
                                         char* out) {
  std::size_t start = 0;  // where the next line starts
  std::uint64_t lines = 0;
  while (start < size) {
    // The LFs from `start` on, from the two mask words it spans. Each line's
    // start follows from the index alone, not from a load of the line before,
    // so the CPU can work on several lines at once. `word + 1` is at most the
    // zero word after the indexed blocks: lines are taken only up to the first
    // long one, and indexChunk indexed at least that far.
    const std::size_t word = start / kKernelWindow;
    const std::size_t offset = start % kKernelWindow;
    const std::uint64_t ahead =
        (index.lf[word] >> offset) |
        ((index.lf[word + 1] << 1)  // NOLINT(clang-analyzer-core.UndefinedBinaryOperatorResult)
         << (kKernelWindow - 1 - offset));
    if (ahead == 0) break;  // a long line: the caller takes it
    const auto to_lf = static_cast<unsigned>(__builtin_ctzll(ahead));
    const char* const line = in + start;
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

// The kernel itself, with the signature of LineKernel.
template <typename Window>
inline KernelProgress divideShortLines(const char* in, const char* in_end,
                                       char* out,  // NOLINT(readability-non-const-parameter)
                                       const char* out_end) {
  KernelProgress progress{in, out, 0};
  ChunkIndex index;
  for (;;) {
    const auto input = static_cast<std::size_t>(in_end - progress.in);
    const auto room = static_cast<std::size_t>(out_end - progress.out);
    if (input < kKernelInputWindow || room < kKernelOutputRoom) break;
    // Lines may start anywhere that leaves their input window, and only so
    // far that their output fits: a line of n bytes and its LF give at most
    // 2n + 3 bytes (n >= 1) or 1 byte (n = 0), so at most 2.5 bytes a byte of
    // input, and the last line's stores reach kKernelOutputRoom further.
    std::size_t size = input - kKernelInputWindow + 1;
    size = size < kChunk ? size : kChunk;
    const std::size_t fits = (room - kKernelOutputRoom) * 2 / 5;
    size = size < fits ? size : fits;
    if (size == 0) break;

    indexChunk<Window>(progress.in, size + kKernelInputWindow - 1, index);
    const KernelProgress chunk =
        index.has_cr ? divideIndexedLines<Window, true>(progress.in, size, index, progress.out)
                     : divideIndexedLines<Window, false>(progress.in, size, index, progress.out);
    const bool stopped_early = chunk.in < progress.in + size;
    progress = {chunk.in, chunk.out, progress.lines + chunk.lines};
    if (stopped_early) break;  // a long line
  }
  return progress;
}

}  // namespace script_parser::kernel_window
