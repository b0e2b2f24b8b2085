// divide_with_kernel KERNEL SCRIPT: divides SCRIPT to standard output exactly
// as the tool does, through the same reader, divider and output buffer, but
// with the kernel named (or "none": the per-line definition alone) instead of
// the one the CPU check picks. The CPU tests count the instructions it takes
// a line with each kernel, to tell which kernel the tool itself runs.
#include <cerrno>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "diagnostics.h"
#include "line_kernel_choice.h"
#include "line_reader.h"
#include "output_buffer.h"
#include "script_divider.h"
#include "system_io.h"
#include "test_support.h"

int main(int argc, char** argv) {
  using namespace script_parser;
  if (argc != 3) {
    printErrorLine("usage: divide_with_kernel KERNEL SCRIPT");
    return 2;
  }
  const std::string_view name = argv[1];
  LineKernel kernel = name == "none" ? testing::takeNoLines : nullptr;
  for (const NamedLineKernel& candidate : lineKernels()) {
    if (candidate.name == name && candidate.runs_here()) kernel = candidate.divide;
  }
  if (kernel == nullptr) {
    printErrorLine(std::string("divide_with_kernel: no kernel '") + argv[1] + "' runs here");
    return 2;
  }
  const int fd = openForReading(argv[2]);
  if (fd < 0) {
    printErrorLine(std::string("divide_with_kernel: ") + argv[2] + ": " +
                   std::string(systemReason(errno)));
    return 1;
  }
  FdByteSource source(fd);
  LineReader reader(source);
  OutputBuffer out(kStandardOutput);
  if (!reader.hasBuffer() || !out.hasBuffer()) return 1;
  const DivideResult result = divideScript(reader, out, kernel);
  closeFile(fd);
  return result.status == DivideStatus::done ? 0 : 1;
}
