// Differential fuzz target for the tool's line division.
//
// The per-line definition (writeLineDivision, with no kernel) is held to the
// plain model of division_model.h, built on std::getline and std::regex_match
// with the tool's two patterns; every line kernel this CPU can run is held to the per-line
// definition. Each goes through the tool's block reader and output buffer.
//
// The first bytes of the input choose buffer and read sizes and an output
// room; the rest is the script. Each kernel runs once straight on the script,
// which ends right before an inaccessible page, into that room, which does
// too; then twice through the reader, with large buffers and with the chosen
// sizes (so partial lines, CR LF split across reads, buffer growth,
// output block boundaries and kernels stopping and starting all occur).
// The model runs only on scripts of up to 4 KiB, since std::regex recurses
// once per character; the kernels on anything up to -max_len (64 KiB).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "division_model.h"
#include "line_kernels/kernel_table.h"
#include "script_divider.h"
#include "test_support.h"

namespace {

using script_parser::DivideStatus;
using script_parser::testing::divideAll;
using script_parser::testing::ScriptedSource;

constexpr std::size_t kModelLimit = 4096;

// Smaller than the tool's buffers, which under AddressSanitizer cost an mmap
// and page faults every run (this target ran several times slower with them),
// yet large enough for every kernel to work and for most scripts to arrive in
// one read.
constexpr std::size_t kLargeReader = std::size_t{64} * 1024;
constexpr std::size_t kLargeOutput = std::size_t{64} * 1024;

std::string toolOutput(const std::string& script, script_parser::LineKernel kernel,
                       const std::vector<std::size_t>& reads, std::size_t reader_capacity,
                       std::size_t output_capacity) {
  ScriptedSource source(script, reads);
  const script_parser::testing::Divided divided =
      divideAll(source, kernel, reader_capacity, output_capacity);
  if (divided.result.status != DivideStatus::done) std::abort();
  return divided.output;
}

void requireSame(const std::string& expected, const std::string& got, std::string_view what,
                 const char* how) {
  if (expected == got) return;
  std::fprintf(stderr, "output differs (%.*s, %s)\n--- expected (%zu bytes)\n",
               static_cast<int>(what.size()), what.data(), how, expected.size());
  std::fwrite(expected.data(), 1, expected.size(), stderr);
  std::fprintf(stderr, "\n--- got (%zu bytes)\n", got.size());
  std::fwrite(got.data(), 1, got.size(), stderr);
  std::fprintf(stderr, "\n---\n");
  std::abort();
}

// Calls the kernel straight on `script`, its input and its `room` bytes of
// output each ending right before an inaccessible page, so that a read or
// write past either faults; what it took must be whole lines, divided as the
// definition divides them.
void checkGuardedRun(const std::string& script, const script_parser::NamedLineKernel& kernel,
                     std::size_t room) {
  static script_parser::testing::GuardedKernelRunner runner;
  const script_parser::testing::KernelRun run = runner.run(kernel.divide, script, room);
  if (!script_parser::testing::tookWholeLines(script, run)) {
    std::fprintf(stderr, "%.*s took %zu bytes as %llu lines\n",
                 static_cast<int>(kernel.name.size()), kernel.name.data(), run.taken,
                 static_cast<unsigned long long>(run.lines));
    std::abort();
  }
  const std::string_view taken = std::string_view(script).substr(0, run.taken);
  requireSame(script_parser::testing::definedDivisionOfLines(taken), run.output, kernel.name,
              "straight from guarded input into guarded output");
}

// Mostly small sizes, where the interesting splits happen; sometimes large
// enough for the kernels to take part.
std::size_t chooseSize(FuzzedDataProvider& provider) {
  return provider.ConsumeBool() ? provider.ConsumeIntegralInRange<std::size_t>(1, 64)
                                : provider.ConsumeIntegralInRange<std::size_t>(65, 8192);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::size_t reader_capacity = chooseSize(provider);
  const std::size_t output_capacity = chooseSize(provider);
  std::vector<std::size_t> reads(provider.ConsumeIntegralInRange<std::size_t>(1, 4));
  std::generate(reads.begin(), reads.end(), [&provider] { return chooseSize(provider); });
  const std::size_t kernel_room = provider.ConsumeIntegralInRange<std::size_t>(0, 3 * size + 256);
  const std::string script = provider.ConsumeRemainingBytesAsString();

  const std::string defined =
      toolOutput(script, script_parser::testing::takeNoLines, {}, kLargeReader, kLargeOutput);
  if (script.size() <= kModelLimit)
    requireSame(script_parser::testing::modelDivision(script), defined, "definition", "model");
  for (const script_parser::NamedLineKernel& kernel : script_parser::lineKernels()) {
    if (!kernel.runs_here()) continue;
    checkGuardedRun(script, kernel, kernel_room);
    requireSame(defined, toolOutput(script, kernel.divide, {}, kLargeReader, kLargeOutput),
                kernel.name, "large buffers");
    requireSame(defined, toolOutput(script, kernel.divide, reads, reader_capacity, output_capacity),
                kernel.name, "chosen buffer and read sizes");
  }
  return 0;
}
