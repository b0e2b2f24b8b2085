// Times the tool's own pass (script_divider.h: the line reader, a kernel, the
// per-line definition for what the kernel leaves, the output buffer) with
// each line kernel this CPU can run, and with none, on a script held in
// memory: no I/O, only the dividing. Prints nanoseconds a line for each, the
// best of several passes.
//
// Usage: line_kernels_perftest [SCRIPT]
// Without a script it times three generated ones: a typical script, one where
// every eighth line is longer than a window, and one where every line is too
// long for the kernels (there a kernel can only cost time, and should cost
// little).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "line_kernels/kernel.h"
#include "line_kernels/kernel_table.h"
#include "script_divider.h"
#include "system_io.h"

namespace {

using script_parser::KernelProgress;

// Comments, blank lines and commands of one to eight words, some indented.
std::string typicalScript(std::size_t lines) {
  const char* const commands[] = {"echo", "cd", "ls", "cp", "mkdir", "build", "run", "grep"};
  const char* const words[] = {"-l", "out", "src/main.c", "a.txt", "$HOME", "42", "--verbose"};
  std::string script;
  unsigned seed = 12345;
  const auto next = [&seed](unsigned range) {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 16) % range;
  };
  for (std::size_t i = 0; i < lines; ++i) {
    const unsigned roll = next(100);
    if (roll < 10) {
      script += std::string(next(5), ' ') + "# a comment about it\n";
    } else if (roll < 15) {
      script += "\n";
    } else {
      script += next(10) < 3 ? "  " : "";
      script += commands[next(8)];
      for (unsigned w = next(8); w > 0; --w) script += std::string(" ") + words[next(7)];
      script += "\n";
    }
  }
  return script;
}

// The script, handed to the reader as a file would be, in reads of at most
// the reader's block.
class MemorySource final : public script_parser::ByteSource {
 public:
  explicit MemorySource(std::string_view script) : rest_(script) {}
  std::ptrdiff_t read(char* into, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, rest_.size());
    std::copy_n(rest_.data(), count, into);
    rest_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  std::string_view rest_;
};

// Stands in for write(2): takes every block whole, and drops it.
std::ptrdiff_t dropBlock(int /*fd*/, const char* /*bytes*/, std::size_t size) {
  return static_cast<std::ptrdiff_t>(size);
}

// Divides all of `script` with the tool's own pass (script_divider.h) and
// `kernel`, its output blocks dropped as they fill. Returns false on failure.
bool divideAll(script_parser::LineKernel kernel, std::string_view script) {
  MemorySource source(script);
  return script_parser::divideSource(source, script_parser::kStandardOutput, kernel, dropBlock)
             .status == script_parser::DivideStatus::done;
}

KernelProgress noKernel(const char* in, const char* /*in_end*/, char* out,
                        const char* /*out_end*/) {
  return {in, out, 0};
}

// Times every kernel on `script`, and prints the figures under `title`.
void timeKernels(const char* title, const std::string& script) {
  const auto lines = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
  std::printf("%s: %.0f lines, %.1f bytes a line\n", title, lines,
              static_cast<double>(script.size()) / lines);

  std::vector<script_parser::NamedLineKernel> kernels(script_parser::lineKernels().begin(),
                                                      script_parser::lineKernels().end());
  kernels.push_back({"per-line definition", noKernel, [] { return true; }});
  for (const auto& kernel : kernels) {
    if (!kernel.runs_here()) continue;
    double best = 1e30;
    bool done = true;
    for (int pass = 0; pass < 7; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      done &= divideAll(kernel.divide, script);
      const std::chrono::duration<double, std::nano> took =
          std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    std::printf("  %-20s %6.2f ns a line%s\n", std::string(kernel.name).c_str(), best / lines,
                done ? "" : "  (failed!)");
  }
}

// `lines` short commands, every `every`-th of them `long_size` bytes long.
std::string scriptWithLongLines(std::size_t lines, std::size_t every, std::size_t long_size) {
  const std::string long_line = "echo " + std::string(long_size - 10, 'x') + " done\n";
  std::string script;
  for (std::size_t i = 1; i <= lines; ++i) script += i % every == 0 ? long_line : "ls -l a.txt\n";
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::ifstream file(argv[1], std::ios::binary);
    const std::string script{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
    timeKernels(argv[1], script);
    return 0;
  }
  timeKernels("typical", typicalScript(1'000'000));
  timeKernels("every eighth line of 90 bytes", scriptWithLongLines(1'000'000, 8, 90));
  timeKernels("every line of 300 bytes, too long for the kernels",
              scriptWithLongLines(300'000, 1, 300));
  return 0;
}
