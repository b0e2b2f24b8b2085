// The tool's one pass: every line from a LineReader, divided, into an
// OutputBuffer. A line kernel (line_kernels/kernel.h) takes the runs of short lines
// straight from the reader's buffer into the output's free space; whatever it
// leaves, the per-line definition divides. Output gathered so far is written
// out before every read of the input, so on a pipe or terminal each line's
// output appears before the tool waits for the next line, while a regular
// file costs one write per block. The pass stops at the first failure; lines
// completed before it have been written out (unless writing itself failed).
#pragma once

#include <cstdint>

#include "line_kernels/kernel.h"
#include "line_reader.h"
#include "output_buffer.h"

namespace script_parser {

enum class DivideStatus { done, read_error, write_error, line_too_long };

struct DivideResult {
  DivideStatus status;
  int error;                  // errno of a read or write error, else 0
  std::uint64_t line_number;  // the line that was too long (1-based), else 0
};

// Divides every line of `reader` into `out` with the help of `kernel`, then
// flushes `out`.
DivideResult divideScript(LineReader& reader, OutputBuffer& out, LineKernel kernel);

}  // namespace script_parser
