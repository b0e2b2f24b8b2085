// The tool's one pass: every line from a LineReader, divided, into an
// OutputBuffer. A line kernel (line_kernels/kernel.h) takes the runs of short lines
// straight from the reader's buffer into the output's free space; whatever it
// leaves, the per-line definition divides. Output gathered so far is written
// out before every read of the input, so on a pipe or terminal each line's
// output appears before the tool waits for the next line, while a regular
// file costs one write per block. The pass stops at the first failure; lines
// completed before it have been written out (unless writing itself failed).
//
// divideFile is the whole pass wired up: a reader on one descriptor, an
// output buffer on another, and a kernel. The tool (parse_script.h), the
// tests' divide_with_kernel and the bench all run it; none of it needs
// Boost.Test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_source.h"
#include "line_kernels/kernel.h"
#include "line_reader.h"
#include "output_buffer.h"
#include "system_io.h"

namespace script_parser {

// out_of_memory: the reader's or the output's buffer could not be had
// (divideFile and divideSource only).
enum class DivideStatus { done, read_error, write_error, line_too_long, out_of_memory };

struct DivideResult {
  DivideStatus status;
  int error;                  // errno of a read or write error, else 0
  std::uint64_t line_number;  // the line that was too long (1-based), else 0
};

// When the kernel takes no line (its first is too long for it, or too near
// the end of what was read), the pass divides that line, then one more the
// plain way before it asks the kernel again; twice as many each time the
// kernel again takes none, up to this many. A run of lines too long for the
// kernels then costs the kernel's look at a few of them, not at each (a
// search of its first kKernelLineReach bytes for the LF); after such a run,
// at most this many short lines go the plain way.
inline constexpr std::size_t kMostPlainLines = 16;

// Divides every line of `reader` into `out` with the help of `kernel`, then
// flushes `out`.
DivideResult divideScript(LineReader& reader, OutputBuffer& out, LineKernel kernel);

// Divides every line of `source` into `out_fd` with `kernel`, through a
// reader and an output buffer of the default sizes, whose writes go through
// `write_call`.
DivideResult divideSource(ByteSource& source, int out_fd, LineKernel kernel,
                          WriteCall write_call = systemWrite);

// Divides every line of the open file `in_fd` into `out_fd` with `kernel`.
DivideResult divideFile(int in_fd, int out_fd, LineKernel kernel);

}  // namespace script_parser
