// divide_with_kernel KERNEL SCRIPT: divides SCRIPT to standard output exactly
// as the tool does, through the same reader, divider and output buffer, but
// with the kernel named (or "none": the per-line definition alone) instead of
// the one the CPU check picks. The CPU tests count the instructions it takes
// a line with each kernel, to tell which kernel the tool itself runs.
// divide_with_kernel --list: prints the names of the kernels that run on
// this CPU, fastest first, one a line, for the checks to loop over.
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "line_kernels/kernel_table.h"
#include "script_divider.h"
#include "system_io.h"
#include "test_support.h"

int main(int argc, char** argv) {
  using namespace script_parser;
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const NamedLineKernel& kernel : lineKernels()) {
      const std::string line = std::string(kernel.name) + '\n';
      if (kernel.runs_here() && !writeAll(kStandardOutput, line.data(), line.size())) return 1;
    }
    return 0;
  }
  if (argc != 3) {
    printErrorLine("usage: divide_with_kernel KERNEL SCRIPT | divide_with_kernel --list");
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
  const ScriptFile script(argv[2]);
  if (!script.is_open()) {
    printErrorLine(std::string("divide_with_kernel: ") + argv[2] + ": " +
                   std::string(systemReason(script.openError())));
    return 1;
  }
  return divideFile(script.fd(), kStandardOutput, kernel).status == DivideStatus::done ? 0 : 1;
}
