// Times each line kernel this CPU can run, and the per-line definition, on a
// script held in memory: no I/O, only the dividing. Prints nanoseconds a line
// for each, the best of several passes.
//
// Usage: line_kernel_perftest [SCRIPT]
// Without a script it times three generated ones: a typical script, one where
// every eighth line is too long for the kernels, and one where all are (there
// a kernel can only cost time, and should cost little).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "line_division.h"
#include "line_kernel.h"
#include "line_kernel_choice.h"

namespace {

using script_parser::KernelProgress;
using script_parser::LineKernel;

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

// The tool's output block: written out, here dropped, whenever it fills.
constexpr std::size_t kBlock = std::size_t{256} * 1024;

// Divides all of `script` the way the tool does: the kernel takes what it
// can, the per-line definition the rest, into a block-sized buffer that is
// emptied when full, as the tool's is. Returns the output size.
std::size_t divideAll(LineKernel kernel, std::string_view script, std::vector<char>& out) {
  std::size_t dropped = 0;
  struct Writer {
    std::vector<char>& bytes;
    std::size_t size;
    void append(char c) { bytes[size++] = c; }
    void append(std::string_view part) {
      std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
      size += part.size();
    }
    void appendSpacesAsPlus(std::string_view part) {
      script_parser::copySpacesAsPlus(part.data(), part.size(), bytes.data() + size);
      size += part.size();
    }
  } writer{out, 0};
  const char* in = script.data();
  const char* const end = script.data() + script.size();
  while (in < end) {
    if (writer.size >= kBlock) {
      dropped += writer.size;
      writer.size = 0;
    }
    const KernelProgress done = kernel(in, end, out.data() + writer.size,
                                       out.data() + kBlock + script_parser::kKernelOutputRoom);
    writer.size = static_cast<std::size_t>(done.out - out.data());
    in = done.in;
    if (in == end) break;
    const char* lf = std::find(in, end, '\n');
    std::string_view line(in, static_cast<std::size_t>(lf - in));
    if (!line.empty() && line.back() == '\r' && lf != end) line.remove_suffix(1);
    script_parser::writeLineDivision(line, writer);
    in = lf == end ? end : lf + 1;
  }
  return dropped + writer.size;
}

KernelProgress noKernel(const char* in, const char* /*in_end*/, char* out,
                        const char* /*out_end*/) {
  return {in, out, 0};
}

// Times every kernel on `script`, and prints the figures under `title`.
void timeKernels(const char* title, const std::string& script) {
  const auto lines = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
  // Room for one block and the longest line's output after it.
  std::vector<char> out(kBlock + 2 * script.size() + 4096);
  std::printf("%s: %.0f lines, %.1f bytes a line\n", title, lines,
              static_cast<double>(script.size()) / lines);

  std::vector<script_parser::NamedLineKernel> kernels(script_parser::lineKernels().begin(),
                                                      script_parser::lineKernels().end());
  kernels.push_back({"per-line definition", noKernel, [] { return true; }});
  std::size_t expected = 0;
  for (const auto& kernel : kernels) {
    if (!kernel.runs_here()) continue;
    double best = 1e30;
    std::size_t size = 0;
    for (int pass = 0; pass < 7; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      size = divideAll(kernel.divide, script, out);
      const std::chrono::duration<double, std::nano> took =
          std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    if (expected == 0) expected = size;
    std::printf("  %-20s %6.2f ns a line%s\n", std::string(kernel.name).c_str(), best / lines,
                size == expected ? "" : "  (output size differs!)");
  }
}

// `lines` short commands, every `every`-th of them longer than a kernel takes.
std::string scriptWithLongLines(std::size_t lines, std::size_t every) {
  std::string script;
  for (std::size_t i = 1; i <= lines; ++i) {
    script += i % every == 0 ? "echo " + std::string(80, 'x') + " done\n" : "ls -l a.txt\n";
  }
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
  timeKernels("every eighth line long", scriptWithLongLines(1'000'000, 8));
  timeKernels("every line long", scriptWithLongLines(300'000, 1));
  return 0;
}
