#include "script_divider.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "line_division.h"

namespace script_parser {

namespace {

// Lets `kernel` take what it can of the reader's complete lines, into all
// the room the buffer has, and returns how many it took.
std::uint64_t runKernel(LineKernel kernel, LineReader& reader, OutputBuffer& out) {
  const std::string_view in = reader.pending();
  const std::span<char> space = out.room(std::numeric_limits<std::size_t>::max());
  const KernelProgress done =
      kernel(in.data(), in.data() + in.size(), space.data(), space.data() + space.size());
  reader.consumeLines(static_cast<std::size_t>(done.in - in.data()), done.lines);
  out.commit(static_cast<std::size_t>(done.out - space.data()));
  return done.lines;
}

}  // namespace

DivideResult divideScript(LineReader& reader, OutputBuffer& out, LineKernel kernel) {
  std::string_view line;
  for (;;) {
    // What was read anew, the kernel looks at first.
    std::size_t backoff = 0;
    std::size_t plain_left = 0;  // lines before the kernel is asked again
    for (;;) {
      if (plain_left == 0) {
        if (runKernel(kernel, reader, out) == 0) {
          backoff = backoff == 0 ? 1 : std::min(2 * backoff, kMostPlainLines);
          plain_left = backoff;
        } else {
          backoff = 0;
        }
      } else {
        --plain_left;
      }
      if (!reader.nextLine(&line)) break;
      writeLineDivision(line, out);
    }
    // Write out before a read that could block, and before any report.
    if (!out.flush()) return {DivideStatus::write_error, out.error(), 0};
    if (reader.atEnd()) return {DivideStatus::done, 0, 0};
    switch (reader.fill()) {
      case FillStatus::more:
        break;
      case FillStatus::read_error:
        return {DivideStatus::read_error, reader.error(), 0};
      case FillStatus::line_too_long:
        return {DivideStatus::line_too_long, 0, reader.linesRead() + 1};
    }
  }
}

DivideResult divideSource(ByteSource& source, int out_fd, LineKernel kernel, WriteCall write_call) {
  LineReader reader(source);
  OutputBuffer out(out_fd, OutputBuffer::kDefaultCapacity, write_call);
  if (!reader.hasBuffer() || !out.hasBuffer()) return {DivideStatus::out_of_memory, 0, 0};
  return divideScript(reader, out, kernel);
}

DivideResult divideFile(int in_fd, int out_fd, LineKernel kernel) {
  FdByteSource source(in_fd);
  return divideSource(source, out_fd, kernel);
}

}  // namespace script_parser
