// Differential fuzz target: the tool's line division, read and written through
// its block reader and output buffer, against a plain model built on
// std::getline and std::regex_match with the tool's two patterns.
//
// The last bytes of the input choose buffer and read sizes; the rest is the
// script. The script goes through the tool twice, once with the default
// buffers and once with the chosen sizes (so partial lines, CR LF split
// across reads, buffer growth and output block boundaries all occur), and
// both outputs must equal the model's. Keep -max_len small (4096): the
// model's std::regex recurses once per character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "line_kernel_choice.h"
#include "line_reader.h"
#include "output_buffer.h"
#include "script_divider.h"
#include "test_support.h"

namespace {

using script_parser::DivideStatus;
using script_parser::LineReader;
using script_parser::OutputBuffer;
using script_parser::testing::divideAll;
using script_parser::testing::MemoryFile;
using script_parser::testing::ScriptedSource;

// What the tool must write for `script`, derived the plain way.
std::string modelOutput(const std::string& script) {
  static const std::regex comment(" *#.*", std::regex::ECMAScript);
  static const std::regex command(" *([a-z]+) *.*", std::regex::ECMAScript);
  std::string out;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    const bool ended_by_lf = !in.eof();
    if (ended_by_lf && !line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_match(line, comment)) {
      out += line + "\n";
      continue;
    }
    std::smatch word;
    if (std::regex_match(line, word, command)) out += word[1].str() + "\n";
    std::istringstream pieces(line);
    std::string piece;
    while (std::getline(pieces, piece, ' ')) out += piece + "+";
    out += "\n";
  }
  return out;
}

std::string toolOutput(const std::string& script, const std::vector<std::size_t>& reads,
                       std::size_t reader_capacity, std::size_t output_capacity) {
  ScriptedSource source(script, reads);
  const MemoryFile file;
  const script_parser::testing::Divided divided =
      divideAll(source, file, script_parser::bestLineKernel(), reader_capacity, output_capacity);
  if (divided.result.status != DivideStatus::done) std::abort();
  return divided.output;
}

void requireSame(const std::string& expected, const std::string& got, const char* how) {
  if (expected == got) return;
  std::fprintf(stderr, "output differs (%s)\n--- model (%zu bytes)\n", how, expected.size());
  std::fwrite(expected.data(), 1, expected.size(), stderr);
  std::fprintf(stderr, "\n--- tool (%zu bytes)\n", got.size());
  std::fwrite(got.data(), 1, got.size(), stderr);
  std::fprintf(stderr, "\n---\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto reader_capacity = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
  const auto output_capacity = provider.ConsumeIntegralInRange<std::size_t>(1, 64);
  std::vector<std::size_t> reads(provider.ConsumeIntegralInRange<std::size_t>(1, 4));
  for (std::size_t& read : reads) {
    read = provider.ConsumeIntegralInRange<std::size_t>(1, LineReader::kDefaultCapacity);
    // Mostly short reads, where the interesting splits happen.
    if (provider.ConsumeBool()) read = read % 16 + 1;
  }
  const std::string script = provider.ConsumeRemainingBytesAsString();

  const std::string expected = modelOutput(script);
  requireSame(expected,
              toolOutput(script, {}, LineReader::kDefaultCapacity, OutputBuffer::kDefaultCapacity),
              "default buffers");
  requireSame(expected, toolOutput(script, reads, reader_capacity, output_capacity),
              "chosen buffer and read sizes");
  return 0;
}
