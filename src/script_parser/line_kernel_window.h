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
// CRs are rare, so the input goes in chunks: a chunk with no CR in reach is
// divided by a loop that never looks for one.
//
// Keep this file free of intrinsics and of the standard library: each kernel
// file compiles it for its own instruction set, so anything inline it pulled
// in could be shared with code that must run on every CPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_kernel.h"

namespace script_parser::kernel_window {

// Lines starting in one chunk are divided by one loop. Small enough that the
// CR search before it costs little when the kernel stops at once (at a long
// line), large enough that it costs little a line.
inline constexpr std::ptrdiff_t kChunk = 1024;

// Divides the lines that start before `stop`, while output room remains.
// Every byte from `in` up to `in + reach` may be read, and reach covers each
// such line's whole input window. kMayHoldCr false: there is no CR in reach.
template <typename Window, bool kMayHoldCr>
inline KernelProgress divideChunk(const char* in, const char* stop, std::size_t reach, char* out,
                                  const char* out_stop) {
  // Where the LFs are, found for the whole chunk first: each line's start then
  // follows from the masks alone, not from a load of the line before, so the
  // CPU can work on several lines at once. One zero word more at the end.
  constexpr std::size_t kMaxBlocks = (kChunk + kKernelInputWindow) / kKernelWindow + 1;
  std::uint64_t lf_masks[kMaxBlocks + 1];
  const std::size_t blocks = reach / kKernelWindow;
  for (std::size_t block = 0; block < blocks; ++block) {
    lf_masks[block] = Window::load(in + block * kKernelWindow).equal('\n');
  }
  lf_masks[blocks] = 0;

  const auto stop_at = static_cast<std::size_t>(stop - in);
  std::size_t start = 0;  // where the next line starts
  std::uint64_t lines = 0;
  while (start < stop_at && out < out_stop) {
    // The LFs from `start` on, from the two mask words it spans.
    const std::size_t word = start / kKernelWindow;
    const std::size_t offset = start % kKernelWindow;
    const std::uint64_t ahead =
        (lf_masks[word] >> offset) | ((lf_masks[word + 1] << 1) << (kKernelWindow - 1 - offset));
    if (ahead == 0) break;  // a long line: the caller takes it
    const auto to_lf = static_cast<unsigned>(__builtin_ctzll(ahead));
    const char* const line = in + start;
    const Window window = Window::load(line);

    // A CR right before the LF is part of the line end; any other CR before
    // the LF keeps the line from being a comment or having a command word.
    unsigned size = to_lf;
    bool plain = true;
    if constexpr (kMayHoldCr) {
      const std::uint64_t cr = window.equal('\r');
      size -= static_cast<unsigned>(((cr << 1) >> to_lf) & 1);
      plain = (cr & ((std::uint64_t{1} << size) - 1)) == 0;
    }

    // The first byte that is not a space; the LF at the latest.
    const std::uint64_t spaces = window.equal(' ');
    const auto first = static_cast<unsigned>(__builtin_ctzll(~spaces));
    const bool comment = plain & (first < size) & (line[first] == '#');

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
    out += size;
    const auto ends_in_piece = static_cast<unsigned>((((~spaces) << 1) >> size) & 1);
    *out = '+';
    out += ends_in_piece & static_cast<unsigned>(!comment);
    *out = '\n';
    out += 1;

    start += to_lf + 1;
    ++lines;
  }
  return {in + start, out, lines};
}

template <typename Window>
inline KernelProgress divideShortLines(const char* in, const char* in_end, char* out,
                                       char* out_end) {
  constexpr auto kInputWindow = static_cast<std::ptrdiff_t>(kKernelInputWindow);
  constexpr auto kOutputRoom = static_cast<std::ptrdiff_t>(kKernelOutputRoom);
  KernelProgress progress{in, out, 0};
  if (in_end - in < kInputWindow || out_end - out < kOutputRoom) return progress;
  // The last line start that leaves a whole input window, and the last
  // output position that leaves room for a line, each plus one.
  const char* const last_stop = in_end - kInputWindow + 1;
  const char* const out_stop = out_end - kOutputRoom + 1;
  while (progress.in < last_stop) {
    const char* const stop = last_stop - progress.in > kChunk ? progress.in + kChunk : last_stop;
    // Every byte the windows of lines starting before `stop` can reach.
    const auto reach = static_cast<std::size_t>(stop - progress.in) + kKernelInputWindow - 1;
    const KernelProgress chunk =
        __builtin_memchr(progress.in, '\r', reach) != nullptr
            ? divideChunk<Window, true>(progress.in, stop, reach, progress.out, out_stop)
            : divideChunk<Window, false>(progress.in, stop, reach, progress.out, out_stop);
    progress = {chunk.in, chunk.out, progress.lines + chunk.lines};
    // Stopped inside the chunk: a long line, or the output is full.
    if (progress.in < stop || progress.out >= out_stop) break;
  }
  return progress;
}

}  // namespace script_parser::kernel_window
