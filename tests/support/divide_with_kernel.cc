// divide_with_kernel KERNEL SCRIPT: divides SCRIPT to standard output exactly
// as the tool does, through the same reader, divider and output buffer, but
// with the kernel named (or "none": the per-line definition alone) instead of
// the one the CPU check picks. The CPU tests count the instructions it takes
// a line with each kernel, to tell which kernel the tool itself runs.
// divide_with_kernel --list: prints the names of the kernels that run on
// this CPU, fastest first, one a line, for the checks to loop over;
// --table: the names of every kernel of the table, whether it runs here or not.
// divide_with_kernel --expect KERNEL... --built KERNEL...: succeeds iff the
// kernel table holds exactly the kernels the list built (after --built) and
// those are exactly the ones CI expects (after --expect), in their order.
// Where the list only left some out (a compiler that refused their flags,
// say), it names them and ends with status 77, which a build outside CI
// takes for a skip; any other difference fails.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "line_kernels/kernel_table.h"
#include "script_divider.h"
#include "system_io.h"
#include "test_support.h"

namespace {

// Returns the names, one after another, each after a space.
std::string joined(const std::vector<std::string_view>& names) {
  std::string words;
  for (const std::string_view name : names) words.append(" ").append(name);
  return words;
}

// --expect: holds the table to the kernels CI expects here (`expected`) and
// to those the kernel list built (`listed`).
int expectKernels(const std::vector<std::string_view>& expected,
                  const std::vector<std::string_view>& listed) {
  const auto kernels = script_parser::lineKernels();
  std::vector<std::string_view> table(kernels.size());
  std::transform(kernels.begin(), kernels.end(), table.begin(),
                 [](const script_parser::NamedLineKernel& kernel) { return kernel.name; });
  if (table != listed) {
    script_parser::printErrorLine("divide_with_kernel: the kernel table holds" + joined(table) +
                                  ", not the kernels the list built:" + joined(listed));
    return 1;
  }
  if (table == expected) {
    const std::string line = "the kernel table holds what CI expects:" + joined(table) + "\n";
    return script_parser::writeAll(script_parser::kStandardOutput, line.data(), line.size()) ? 0
                                                                                             : 1;
  }
  std::vector<std::string_view> kept;
  std::vector<std::string_view> missing;
  std::partition_copy(expected.begin(), expected.end(), std::back_inserter(kept),
                      std::back_inserter(missing), [&](std::string_view name) {
                        return std::find(table.begin(), table.end(), name) != table.end();
                      });
  script_parser::printErrorLine("divide_with_kernel: the kernel table holds" + joined(table) +
                                "; CI expects" + joined(expected) + " (tests/cpu_families.txt)" +
                                (missing.empty() ? "" : "; left out:" + joined(missing)));
  // Only left out, the rest in order: a build outside CI may lack them.
  return kept == table && !missing.empty() ? 77 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace script_parser;
  if (argc >= 2 && std::string_view(argv[1]) == "--expect") {
    const std::vector<std::string_view> words(argv + 2, argv + argc);
    const auto built = std::find(words.begin(), words.end(), "--built");
    if (built == words.end()) {
      printErrorLine("usage: divide_with_kernel --expect KERNEL... --built KERNEL...");
      return 2;
    }
    return expectKernels({words.begin(), built}, {built + 1, words.end()});
  }
  if (argc == 2 &&
      (std::string_view(argv[1]) == "--list" || std::string_view(argv[1]) == "--table")) {
    const bool every_kernel = std::string_view(argv[1]) == "--table";
    for (const NamedLineKernel& kernel : lineKernels()) {
      const std::string line = std::string(kernel.name) + '\n';
      if ((every_kernel || kernel.runs_here()) &&
          !writeAll(kStandardOutput, line.data(), line.size())) {
        return 1;
      }
    }
    return 0;
  }
  if (argc != 3) {
    printErrorLine(
        "usage: divide_with_kernel KERNEL SCRIPT | divide_with_kernel --list | --table | "
        "divide_with_kernel --expect KERNEL... --built KERNEL...");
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
