#include "line_kernel.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "line_division.h"
#include "line_kernel_choice.h"
#include "test_support.h"

namespace script_parser {
namespace {

using namespace std::string_literals;

// What the per-line definition writes for each of `lines`.
std::string definedOutput(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += testing::definedDivision(line);
  return bytes;
}

// The lines whose features sit at or beside a vector boundary: the '#', a CR,
// the command word's end, a space or the line's end at byte 15-17, 31-33,
// 63-65 or 127-129.
std::vector<std::string> boundaryLines() {
  std::vector<std::string> lines;
  for (const std::size_t at : {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129}) {
    const std::string spaces(at, ' ');
    const std::string letters(at, 'q');
    lines.push_back(letters);                         // the word is the line
    lines.push_back(letters + "7 b");                 // the word ends at `at`
    lines.push_back(letters + "{`");                  // the bytes beside a-z
    lines.push_back(letters + " x");                  // a space at `at`
    lines.push_back(std::string(at - 1, 'q') + " ");  // the line ends in a space
    lines.push_back(spaces);                          // spaces only
    lines.push_back(spaces + "#");                    // the '#' at `at`
    lines.push_back(spaces + "# x y");
    lines.push_back(spaces + "go now");  // the word starts at `at`
    lines.push_back(spaces + "Go");
    lines.push_back(spaces + "\r");  // a lone CR at `at`
    lines.push_back(std::string("#").append(at - 1, 'c').append("\rx"));
    lines.push_back(std::string("ls").append(at - 2, ' ').append("\r"));
    lines.push_back(std::string(at, 'a').append("\r\r"));
    lines.push_back(std::string("# ").append(at - 2, '\t'));
  }
  return lines;
}

// Calls `kernel` on `lines`, each ended by `line_end`, with exactly the input
// and output the contract asks for and guard bytes after the output's end.
// Checks what it wrote against the definition; returns the lines it took.
std::uint64_t checkKernelOnLines(LineKernel kernel, const std::vector<std::string>& lines,
                                 const std::string& line_end, std::size_t out_size) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  // An exact-size heap copy: AddressSanitizer catches a read past its end.
  const std::vector<char> input(text.begin(), text.end());
  std::vector<char> output(out_size + 16, '~');
  const char* const in = input.data();
  const KernelProgress done =
      kernel(in, in + input.size(), output.data(), output.data() + out_size);

  BOOST_TEST_REQUIRE(done.lines <= lines.size());
  // The taken lines as the reader sees them: a CR before the LF is no part.
  std::vector<std::string> taken;
  std::size_t taken_size = 0;
  for (std::size_t i = 0; i < done.lines; ++i) {
    std::string read = lines[i] + line_end;
    taken_size += read.size();
    read.pop_back();
    if (!read.empty() && read.back() == '\r') read.pop_back();
    taken.push_back(read);
  }
  BOOST_TEST(static_cast<std::size_t>(done.in - in) == taken_size);
  BOOST_TEST(std::string(output.data(), done.out) == definedOutput(taken));
  BOOST_TEST(std::string(output.data() + out_size, 16) == std::string(16, '~'));
  return done.lines;
}

BOOST_AUTO_TEST_SUITE(line_kernel)

BOOST_AUTO_TEST_CASE(every_kernel_divides_boundary_lines_as_the_definition_does) {
  const std::string filler(kKernelInputWindow, 'f');
  for (const NamedLineKernel& kernel : lineKernels()) {
    if (!kernel.runs_here()) continue;
    for (const std::string& line : boundaryLines()) {
      for (const std::string line_end : {"\n", "\r\n"}) {
        BOOST_TEST_CONTEXT(kernel.name << ", line \"" << line << "\", end " << line_end.size()) {
          // The line, then enough input that the kernel may look at it.
          const std::uint64_t taken =
              checkKernelOnLines(kernel.divide, {line, filler}, line_end, 4 * kKernelOutputRoom);
          // Lines that fit the window are taken: a kernel that gives up is slow.
          if (line.size() + line_end.size() <= kKernelWindow) BOOST_TEST(taken >= 1U);
        }
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_stays_inside_its_input_and_output) {
  // Input just long enough for the first line's window, then any output room:
  // whatever a kernel takes, it writes nothing past the room it was given.
  const std::vector<std::string> lines = {"  mkdir out dir", std::string(112 - 3, ' ')};
  for (const NamedLineKernel& kernel : lineKernels()) {
    if (!kernel.runs_here()) continue;
    for (std::size_t room = 0; room <= 3 * kKernelOutputRoom; ++room) {
      BOOST_TEST_CONTEXT(kernel.name << ", output room " << room) {
        const std::uint64_t taken = checkKernelOnLines(kernel.divide, lines, "\r\n", room);
        BOOST_TEST(taken <= (room < kKernelOutputRoom ? 0U : 1U));
      }
    }
    // Less input than a line's window: nothing is taken. A line is taken
    // only when its whole input window lies before the end: the second line
    // here starts kKernelInputWindow - 1 bytes before it, then as many.
    BOOST_TEST(checkKernelOnLines(kernel.divide, {"ls", std::string(120, 'x')}, "\n",
                                  8 * kKernelOutputRoom) == 0U);
    const std::string rest(kKernelInputWindow - 4, 'x');
    BOOST_TEST(checkKernelOnLines(kernel.divide, {"a", "b", rest}, "\n", 8 * kKernelOutputRoom) ==
               1U);
    BOOST_TEST(checkKernelOnLines(kernel.divide, {"a", "b", rest + "x"}, "\n",
                                  8 * kKernelOutputRoom) == 2U);
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_fits_the_most_output_a_byte_of_input_gives) {
  // "a" gives "a\na+\n": 5 bytes for 2 of input, the most there is.
  const std::vector<std::string> lines(300, "a");
  for (const NamedLineKernel& kernel : lineKernels()) {
    if (!kernel.runs_here()) continue;
    for (std::size_t room = 0; room <= 4 * kKernelOutputRoom; room += 7) {
      BOOST_TEST_CONTEXT(kernel.name << ", output room " << room) {
        // Whatever it takes stays inside the room; with room to spare it takes some.
        const std::uint64_t taken = checkKernelOnLines(kernel.divide, lines, "\n", room);
        if (room >= 2 * kKernelOutputRoom) BOOST_TEST(taken >= 1U);
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_takes_every_short_line_it_may) {
  // Lines of 0 to 63 bytes with room to spare: a kernel that stops early
  // loses no bytes, only speed, so count what each takes in one call.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 500; ++i) lines.emplace_back((i * 37) % kKernelWindow, 'k');
  const std::size_t size = std::accumulate(
      lines.begin(), lines.end(), std::size_t{0},
      [](std::size_t sum, const std::string& line) { return sum + line.size() + 1; });
  std::size_t may_take = 0;  // lines that start a whole input window before the end
  for (std::size_t start = 0, i = 0; i < lines.size(); start += lines[i++].size() + 1) {
    if (size - start >= kKernelInputWindow) ++may_take;
  }
  for (const NamedLineKernel& kernel : lineKernels()) {
    if (!kernel.runs_here()) continue;
    BOOST_TEST_CONTEXT(kernel.name) {
      BOOST_TEST(checkKernelOnLines(kernel.divide, lines, "\n", 4 * size) == may_take);
    }
  }
}

BOOST_AUTO_TEST_CASE(names_the_kernel_the_tool_picks) {
  // The CPU tests run this under emulated CPUs and check the name it gives.
  const auto kernels = lineKernels();
  const auto picked =
      std::find_if(kernels.begin(), kernels.end(),
                   [](const NamedLineKernel& kernel) { return kernel.divide == bestLineKernel(); });
  BOOST_TEST_REQUIRE((picked != kernels.end()));
  BOOST_TEST(picked->runs_here());
  BOOST_TEST_MESSAGE("the tool picks the " << picked->name << " kernel");
}

// A script of random lines from the bytes that matter, lengths around the
// window's size, with LF and CR LF ends.
std::string randomScript(std::mt19937& random, std::size_t lines) {
  const std::string alphabet = " # azqA`{\r\t\0\x80\xff.+"s;
  std::uniform_int_distribution<std::size_t> length(0, 140);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string script;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t size = length(random) % (i % 3 == 0 ? 141 : 40);
    for (std::size_t j = 0; j < size; ++j) script += alphabet[pick(random)];
    script += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return script;
}

BOOST_AUTO_TEST_CASE(every_kernel_divides_whole_scripts_as_the_definition_does) {
  // A fixed seed: the same scripts every run, so a failure can be rerun.
  std::mt19937 random(20261215);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  for (int round = 0; round < 20; ++round) {
    const std::string script = randomScript(random, 400);
    testing::ScriptedSource plain_source(script, {});
    const std::string expected = divideAll(plain_source, testing::takeNoLines).output;
    for (const NamedLineKernel& kernel : lineKernels()) {
      if (!kernel.runs_here()) continue;
      BOOST_TEST_CONTEXT(kernel.name << ", round " << round) {
        // Odd read sizes and a small output buffer: kernels start and stop often.
        testing::ScriptedSource source(script, {4093, 517});
        const testing::Divided divided = divideAll(source, kernel.divide, 8192, 1000);
        BOOST_TEST((divided.result.status == DivideStatus::done));
        BOOST_TEST_REQUIRE(divided.output.size() == expected.size());
        BOOST_TEST((divided.output == expected));
      }
    }
  }
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
