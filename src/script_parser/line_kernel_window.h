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
// Keep this file free of intrinsics and of the standard library: each kernel
// file compiles it for its own instruction set, so anything inline it pulled
// in could be shared with code that must run on every CPU.
#pragma once

#include <cstdint>

#include "line_kernel.h"

namespace script_parser::kernel_window {

template <typename Window>
inline KernelProgress divideShortLines(const char* in, const char* in_end, char* out,
                                       char* out_end) {
  std::uint64_t lines = 0;
  while (in_end - in >= static_cast<std::ptrdiff_t>(kKernelInputWindow) &&
         out_end - out >= static_cast<std::ptrdiff_t>(kKernelOutputRoom)) {
    const Window window = Window::load(in);
    const std::uint64_t lf = window.equal('\n');
    if (lf == 0) break;  // a long line: the caller takes it
    const auto to_lf = static_cast<unsigned>(__builtin_ctzll(lf));

    // A CR right before the LF is part of the line end; any other CR before
    // the LF keeps the line from being a comment or having a command word.
    const std::uint64_t cr = window.equal('\r');
    const auto ends_with_cr = static_cast<unsigned>(((cr << 1) >> to_lf) & 1);
    const unsigned size = to_lf - ends_with_cr;
    const std::uint64_t in_line = (std::uint64_t{1} << size) - 1;
    const bool plain = (cr & in_line) == 0;

    // The first byte that is not a space; the LF at the latest.
    const std::uint64_t spaces = window.equal(' ');
    const auto first = static_cast<unsigned>(__builtin_ctzll(~spaces));
    const bool comment = plain && first < size && in[first] == '#';

    // Letters a-z from the first non-space byte: none when it is not one.
    const std::uint64_t letters = window.lowercase() >> first;
    const auto word_size = static_cast<unsigned>(__builtin_ctzll(~letters)) * plain;

    // The command word line, or nothing: always stored, counted only when there.
    Window::load(in + first).store(out);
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

    in += to_lf + 1;
    ++lines;
  }
  return {in, out, lines};
}

}  // namespace script_parser::kernel_window
