#include "script_divider.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "line_division.h"
#include "line_kernels/kernel_table.h"
#include "system_io.h"
#include "test_support.h"

namespace script_parser {
namespace {

using testing::divideAll;
using testing::Divided;
using testing::ScriptedSource;
using testing::ScriptedWrites;
using testing::UnwritableFile;

// The seven-line example of the README, with CR LF on some lines.
const std::string kExampleScript =
    "# setup\n"
    "  mkdir out\r\n"
    "Echo Done\n"
    "copy a.txt  b.txt \n"
    "\r\n"
    "run2 # now\n"
    "\t# tabbed";
const std::string kExampleOutput =
    "# setup\n"
    "mkdir\n"
    "++mkdir+out+\n"
    "Echo+Done+\n"
    "copy\n"
    "copy+a.txt++b.txt+\n"
    "\n"
    "run\n"
    "run2+#+now+\n"
    "\t#+tabbed+\n";

BOOST_AUTO_TEST_SUITE(script_divider)

BOOST_AUTO_TEST_CASE(divides_a_whole_script_whatever_the_buffer_sizes_and_kernel) {
  // Long enough that the kernels take part.
  std::string script;
  std::string output;
  for (int i = 0; i < 20; ++i) {
    script += kExampleScript + "\n";
    output += kExampleOutput;
  }
  const std::vector<std::vector<std::size_t>> read_patterns = {{1}, {5, 2}, {4096}};
  std::vector<NamedLineKernel> kernels = {{"none", testing::takeNoLines, nullptr}};
  std::copy_if(lineKernels().begin(), lineKernels().end(), std::back_inserter(kernels),
               [](const NamedLineKernel& kernel) { return kernel.runs_here(); });
  for (const NamedLineKernel& kernel : kernels) {
    for (const auto& reads : read_patterns) {
      for (const std::size_t reader_capacity :
           {std::size_t{2}, std::size_t{16}, std::size_t{300}, LineReader::kDefaultCapacity}) {
        for (const std::size_t output_capacity :
             {std::size_t{1}, std::size_t{7}, std::size_t{200}, OutputBuffer::kDefaultCapacity}) {
          BOOST_TEST_CONTEXT(kernel.name << ", read " << reads[0] << ", buffers " << reader_capacity
                                         << "/" << output_capacity) {
            ScriptedSource source(script, reads);
            const Divided divided =
                divideAll(source, kernel.divide, reader_capacity, output_capacity);
            BOOST_TEST((divided.result.status == DivideStatus::done));
            BOOST_TEST(divided.output == output);
          }
        }
      }
    }
  }
}

// A stand-in kernel that takes each line of up to 9 bytes (with an LF end)
// and stops at the first longer one, as a kernel stops at a line too long
// for it; it counts the calls it gets and the lines it takes.
struct ShortLineKernel {
  std::size_t calls = 0;
  std::uint64_t lines = 0;
};
ShortLineKernel& shortLineKernel() {
  static ShortLineKernel kernel;
  return kernel;
}
KernelProgress takeShortLines(const char* in, const char* in_end, char* out, const char* out_end) {
  ++shortLineKernel().calls;
  std::uint64_t lines = 0;
  while (in_end - in >= 10 && out_end - out >= 2 * 10 + 3) {
    const char* const lf = std::find(in, in + 10, '\n');
    if (lf == in + 10) break;
    out = writeLineDivisionAt(in, static_cast<std::size_t>(lf - in), out);
    in = lf + 1;
    ++lines;
  }
  shortLineKernel().lines += lines;
  return {in, out, lines};
}

BOOST_AUTO_TEST_CASE(asks_the_kernel_again_soon_after_a_run_of_lines_it_cannot_take) {
  // Lines too long for the kernel, then lines it takes, twice over: the
  // long ones cost about one call in kMostPlainLines lines, and after them
  // at most kMostPlainLines short lines go the plain way.
  std::string script;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 1000; ++i) script += "echo " + std::to_string(1000000 + i) + "\n";
    for (int i = 0; i < 1000; ++i) script += "ls -l\n";
  }
  ScriptedSource plain_source(script, {});
  const std::string expected = divideAll(plain_source, testing::takeNoLines).output;
  shortLineKernel() = {};
  ScriptedSource source(script, {});
  const Divided divided = divideAll(source, takeShortLines);
  BOOST_TEST((divided.result.status == DivideStatus::done));
  BOOST_TEST(divided.output == expected);
  BOOST_TEST(shortLineKernel().calls <= 2 * (1000 / kMostPlainLines + 8));
  BOOST_TEST(shortLineKernel().lines >= 2 * (1000 - kMostPlainLines));
}

BOOST_AUTO_TEST_CASE(writes_out_every_finished_line_before_reading_again) {
  // One line a read: before each read, all output of the lines before it is out.
  ScriptedSource source("echo a\n# note\n\nx", {7, 7, 1, 1});
  const ScriptedWrites writes;
  source.watch(writes.written());
  LineReader reader(source);
  OutputBuffer out(kStandardOutput, OutputBuffer::kDefaultCapacity, ScriptedWrites::call);
  const DivideResult result = divideScript(reader, out, bestLineKernel());
  BOOST_TEST((result.status == DivideStatus::done));
  BOOST_TEST(writes.written() == "echo\necho+a+\n# note\n\nx\nx+\n");
  const std::vector<std::size_t> expected = {0, 13, 20, 21, 21};
  BOOST_TEST(source.outputSizeAtReads() == expected, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(stops_at_a_read_error_with_the_lines_before_it_written) {
  ScriptedSource source("ls\n# c\nhalf a li", {4}, /*fail_at_end=*/true);
  const Divided divided = divideAll(source, bestLineKernel());
  BOOST_TEST((divided.result.status == DivideStatus::read_error));
  BOOST_TEST(divided.result.error == EIO);
  BOOST_TEST(divided.output == "ls\nls+\n# c\n");
}

BOOST_AUTO_TEST_CASE(stops_at_a_write_error) {
  ScriptedSource source("a\nb\n", {});
  LineReader reader(source);
  UnwritableFile file;
  OutputBuffer out(file.fd());
  const DivideResult result = divideScript(reader, out, bestLineKernel());
  BOOST_TEST((result.status == DivideStatus::write_error));
  BOOST_TEST(result.error == EBADF);
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
