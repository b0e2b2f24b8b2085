// Line kernels: fast paths that divide a run of short, complete lines straight
// from the reader's buffer into the output buffer's free space. Each writes
// exactly what writeLineDivision (line_division.h) writes for every line it
// takes; that per-line code stays the definition, and the tests and the fuzz
// target hold every kernel to it.
//
// Each kernel is one file of this folder, NAME.cc, that defines
// line_kernels::NAME::divideLines with the signature of LineKernel and
// nothing else the rest of the tool calls. The list in this folder's
// CMakeLists.txt names every kernel, the CPUs it is built for and its
// compile flags; the table of kernel_table.h is made from it.
//
// The contract every kernel keeps, called as kernel(in, in_end, out, out_end):
// - It takes whole lines from `in` onwards, each ended by an LF (a CR before
//   that LF belongs to the line end), and stops before the first line it does
//   not take. It may stop anywhere, even at once; the caller divides what is
//   left the plain way, so stopping early costs speed, never bytes.
// - It takes a line only while at least kKernelReadSpan bytes of input
//   remain from the line's start, and only when the line's LF lies within the
//   first kKernelLineReach of them: it may read all of those bytes and no byte
//   at or past `in_end`. Nothing in [in, in_end) needs slack or alignment.
// - It takes a line only while at least kKernelOutputRoom bytes of output
//   space remain, and writes only inside [out, out_end). Bytes past the end it
//   reports may be overwritten with scratch, which the next output replaces.
// - A kernel that moves bytes in whole aligned slots (portable.cc on
//   riscv64 and armel) may also read the bytes before `in` in the slot that holds it,
//   and read the bytes before `out` in the slot that holds it and write
//   them back unchanged. Those bytes must be readable, and no other thread may
//   write them while it runs: both hold for the tool's own buffers.
// - It returns where it stopped in both buffers and how many lines it took.
//
// kernel_table.h picks the kernel for the CPU the tool runs on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace script_parser {

// The vector kernels work in windows of this many bytes: a line that fits in
// one takes the quickest way, a longer one is divided window by window.
inline constexpr std::size_t kKernelWindow = 64;
// A kernel finds each line's end within this many bytes of the line's start,
// so it takes lines of at most kKernelLineReach - 1 bytes, the LF excluded:
// nearly every line of real scripts.
inline constexpr std::size_t kKernelLineReach = 4 * kKernelWindow;
// Input a kernel may read from a line's start (the span it must have before
// it takes the line): the line's reach, and one window more, which the last
// window of a line or of its command word may load past the line's end.
inline constexpr std::size_t kKernelReadSpan = kKernelLineReach + kKernelWindow;
// Output space a kernel may write for one line: the command word line's
// windows, the pieces line's windows, and the final '+' and LF.
inline constexpr std::size_t kKernelOutputRoom = 2 * kKernelLineReach + 2;

struct KernelProgress {
  const char* in;       // the first byte not taken
  char* out;            // the end of what was written
  std::uint64_t lines;  // lines taken
};

using LineKernel = KernelProgress (*)(const char* in, const char* in_end, char* out,
                                      const char* out_end);

}  // namespace script_parser
