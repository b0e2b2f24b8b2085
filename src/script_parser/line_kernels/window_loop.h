// The loop the vector kernels share: a line that fits in one 64-byte window
// is divided from that window's bit masks, with no branch on the kind of
// line; a longer one, up to kKernelLineReach - 1 bytes, window by window.
// A kernel file gives it a type that meets LineWindow (window_policies.h:
// how a window is loaded, compared and stored) and calls
// divideLines<ItsWindow>.
//
// Outline, top-down:
//   divideLines          the kernel's entry point: the input chunk by chunk
//     indexChunk         one pass over a chunk: the LFs of each window, and
//                        whether the chunk holds a CR
//     divideIndexedLines the chunk's lines, in runs of the one-window loop
//       divideWindowLines  the one-window loop: the hot path
//       divideLongLine     a line that loop leaves, head by head and window
//                          by window (the rarer case, written for clarity)
// What differs by CPU is chosen once and handed to the loop as a piece
// (window_policies.h):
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

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "line_kernels/kernel.h"
#include "line_kernels/window_policies.h"

namespace script_parser::line_kernels::window_loop {

// NOLINTNEXTLINE(cert-dcl59-cpp): a copy for each kernel file is the point
namespace {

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
