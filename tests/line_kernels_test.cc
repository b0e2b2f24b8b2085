#include "line_kernels/kernel.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "division_model.h"
#include "kernels_under_test.h"
#include "line_division.h"
#include "line_kernels/kernel_table.h"
#include "test_support.h"

namespace script_parser {
namespace {

using namespace std::string_literals;

// Returns how many lines of `input` a kernel may take, and with room to spare
// must: those that start at least a whole input window before the end, up to
// the first whose LF is not within its reach.
std::uint64_t linesAKernelMayTake(std::string_view input) {
  std::uint64_t lines = 0;
  for (std::size_t start = 0; input.size() - start >= kKernelReadSpan; ++lines) {
    const std::size_t lf = input.find('\n', start);
    if (lf == std::string_view::npos || lf - start >= kKernelLineReach) break;
    start = lf + 1;
  }
  return lines;
}

// `size` letters a-z, no two neighbours alike and no run of 16 repeating.
std::string differentLetters(std::size_t size) {
  std::string word;
  for (std::size_t i = 0; i < size; ++i) word += static_cast<char>('a' + (i * 7 + size) % 26);
  return word;
}

// `count` short command lines, enough after a line that a kernel may take it.
std::string shortLines(std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += "ab cd\n";
  return lines;
}

// The lines whose features sit at or beside a vector or window boundary: the
// '#', a CR, the first byte that is not a space, the command word's end, a
// space or the line's end at byte 15-17, 31-33, 63-65, 127-129, 191-193 or
// 253-255 (the last bytes of the longest line a kernel takes).
std::vector<std::string> boundaryLines() {
  // The empty line, and a lone space: a line's last byte is its LF or CR, or
  // a byte before the line.
  std::vector<std::string> lines = {"", " "};
  for (const std::size_t at :
       {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 192, 193, 253, 254, 255}) {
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
  // Command words of every length a kernel takes, of different letters, so
  // that any part of a window stored in the wrong place shows: alone, and
  // indented so that they end at the last byte of the line's first window,
  // or of the longest line a kernel takes.
  for (std::size_t size = 1; size < kKernelLineReach; ++size) {
    lines.push_back(differentLetters(size));
    if (size < kKernelWindow)
      lines.push_back(std::string(kKernelWindow - 1 - size, ' ') + differentLetters(size));
    lines.push_back(std::string(kKernelLineReach - 1 - size, ' ') + differentLetters(size));
  }
  return lines;
}

// What the per-line definition writes for each whole line of an input,
// worked out once, so that kernels taking any number of its lines can be
// checked against it.
class DefinedLines {
 public:
  explicit DefinedLines(std::string_view input) : input_(input) {
    for (std::size_t start = 0, lf = 0; (lf = input.find('\n', start)) != std::string_view::npos;
         start = lf + 1) {
      std::string_view line = input.substr(start, lf - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      output_ += testing::definedDivision(line);
      line_ends_.push_back(lf + 1);
      output_ends_.push_back(output_.size());
    }
  }

  std::string_view input() const { return input_; }
  // Returns the size of what the definition writes for every whole line.
  std::size_t outputSize() const { return output_.size(); }

  // Returns true iff `run` took whole lines, said how many, and wrote for
  // them exactly what the definition writes.
  bool matches(const testing::KernelRun& run) const {
    if (run.lines > line_ends_.size()) return false;
    const auto lines = static_cast<std::size_t>(run.lines);
    const std::size_t taken = lines == 0 ? 0 : line_ends_[lines - 1];
    const std::size_t written = lines == 0 ? 0 : output_ends_[lines - 1];
    return run.taken == taken && std::string_view(output_).substr(0, written) == run.output;
  }

 private:
  std::string_view input_;
  std::string output_;
  std::vector<std::size_t> line_ends_;    // input offset after each line's LF
  std::vector<std::size_t> output_ends_;  // output offset after each line's division
};

using Guard = testing::GuardedKernelRunner::Guard;

// Returns the parts streamed one after another: the words of a failure's
// context.
template <typename... Parts>
std::string describe(const Parts&... parts) {
  std::ostringstream words;
  (words << ... << parts);
  return words.str();
}

// Names the case a check runs, for its failure's message. The loops below
// run hundreds of thousands of cases a suite, under emulated CPUs too, and
// a context formatted for each (BOOST_TEST_CONTEXT formats it up front)
// cost more than the kernels' runs, so they say where only on a failure.
using Where = std::function<std::string()>;

// Calls `kernel` on the input of `defined` with `room` bytes of output, each
// ending right before an inaccessible page (or, with Guard::before, starting
// right after one), and checks that it took whole lines and wrote for them
// exactly what the definition does. Returns the lines it took.
// With `size`, only the input's first `size` bytes are given to the kernel.
// `where`, if given, names the case when it fails.
std::uint64_t checkKernelOn(LineKernel kernel, const DefinedLines& defined, std::size_t room,
                            std::size_t size = std::string_view::npos, Guard guard = Guard::after,
                            const Where& where = {}) {
  static testing::GuardedKernelRunner runner;
  const std::string_view input = defined.input().substr(0, size);
  const testing::KernelRun run = runner.run(kernel, input, room, guard);
  if (!defined.matches(run)) {
    // Say what it took and wrote, against the definition for the same lines.
    const auto check = [&] {
      BOOST_TEST_REQUIRE(testing::tookWholeLines(input, run));
      BOOST_TEST((run.output == testing::definedDivisionOfLines(input.substr(0, run.taken))));
    };
    if (where) {
      BOOST_TEST_CONTEXT(where()) { check(); }
    } else {
      check();
    }
  }
  return run.lines;
}

std::uint64_t checkKernelOnInput(LineKernel kernel, std::string_view input, std::size_t room,
                                 Guard guard = Guard::after, const Where& where = {}) {
  return checkKernelOn(kernel, DefinedLines(input), room, std::string_view::npos, guard, where);
}

// The same, on `lines`, each ended by `line_end`.
std::uint64_t checkKernelOnLines(LineKernel kernel, const std::vector<std::string>& lines,
                                 const std::string& line_end, std::size_t room,
                                 Guard guard = Guard::after, const Where& where = {}) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return checkKernelOnInput(kernel, text, room, guard, where);
}

BOOST_AUTO_TEST_SUITE(line_kernels)

BOOST_AUTO_TEST_CASE(every_kernel_divides_boundary_lines_as_the_definition_does) {
  const std::string filler(kKernelReadSpan, 'f');
  for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
    for (const std::string& line : boundaryLines()) {
      for (const std::string line_end : {"\n", "\r\n"}) {
        BOOST_TEST_CONTEXT(kernel.name << ", line \"" << line << "\", end " << line_end.size()) {
          // The line, then enough input that the kernel may look at it; the
          // line at the start of its pages too, where a kernel that looks
          // back from it faults.
          for (const Guard guard : {Guard::after, Guard::before}) {
            const std::uint64_t taken = checkKernelOnLines(kernel.divide, {line, filler}, line_end,
                                                           4 * kKernelOutputRoom, guard);
            // Lines whose LF lies in their reach are taken (a kernel that
            // gives up is slow); longer ones never are.
            BOOST_TEST(taken == (line.size() + line_end.size() <= kKernelLineReach ? 1U : 0U));
          }
        }
      }
    }
  }
}

// Checks `kernel` on all of `defined`'s input, with room to spare: it
// divides as the definition does and takes the `may_take` lines it may.
void checkKernelTakesAll(LineKernel kernel, const DefinedLines& defined, std::uint64_t may_take,
                         const Where& where) {
  const std::uint64_t taken = checkKernelOn(kernel, defined, 3 * defined.input().size(),
                                            std::string_view::npos, Guard::after, where);
  if (taken != may_take) {
    BOOST_TEST_CONTEXT(where()) { BOOST_TEST(taken == may_take); }
  }
}

// The places where a kernel classifies a byte, each as the line that puts
// byte `byte` there, `at` bytes from the line's start (the line's other
// bytes are letters, spaces and a '#' only where the place needs them).
struct BytePlace {
  const char* name;
  std::string (*line)(std::size_t at, char byte);
};
const BytePlace kBytePlaces[] = {
    {"the first byte after the leading spaces",
     [](std::size_t at, char byte) { return std::string(at, ' ') + byte + " x"; }},
    {"a byte of the command word",
     [](std::size_t at, char byte) { return differentLetters(at) + byte + "yz w"; }},
    {"the byte after the command word",
     [](std::size_t at, char byte) { return differentLetters(at) + byte; }},
    {"the line's last byte",
     [](std::size_t at, char byte) {
       std::string line = "cp a b";
       line.resize(at, ' ');
       for (std::size_t i = 6; i < at; i += 3) line[i] = 'z';
       return line.substr(0, at) + byte;
     }},
};

BOOST_AUTO_TEST_CASE(every_kernel_divides_every_byte_value_in_every_place_it_looks) {
  // Each of the 256 byte values in each place, `at` bytes from the line's
  // start on both sides of each head and window edge (16, 32, 64, 128 and
  // 192 bytes), up to the last byte of the longest line a kernel takes; the
  // lines of one place and `at` in one run, followed by enough short lines
  // that the kernel takes them all, with LF and with CR LF ends.
  static constexpr std::size_t kAts[] = {0,  1,   15,  16,  31,  32,  63,
                                         64, 127, 128, 191, 192, 253, 254};
  const std::string tail = shortLines(60);
  for (const BytePlace& place : kBytePlaces) {
    for (const std::size_t at : kAts) {
      for (const std::string line_end : {"\n", "\r\n"}) {
        if (at + 1 + line_end.size() > kKernelLineReach) continue;
        std::string input;
        for (unsigned byte = 0; byte < 256; ++byte) {
          input += place.line(at, static_cast<char>(byte)) + line_end;
        }
        input += tail;
        const DefinedLines defined(input);
        const std::uint64_t may_take = linesAKernelMayTake(input);
        for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
          checkKernelTakesAll(kernel.divide, defined, may_take, [&] {
            return describe(kernel.name, ", each byte value as ", place.name, ", ", at,
                            " bytes into the line, line end of ", line_end.size());
          });
        }
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_divides_every_byte_value_at_its_chunk_edge) {
  // The same places, with the byte the last of a chunk that the vector
  // kernels index in one pass (4096 bytes from where the kernel starts) or
  // the first of the next: short lines up to the line, then the tail.
  constexpr std::size_t kChunkEdge = 4096;
  const std::string tail = shortLines(60);
  for (const BytePlace& place : kBytePlaces) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{16}}) {
      for (const std::size_t byte_at : {kChunkEdge - 1, kChunkEdge}) {
        // Lines of 64 bytes, then one of what is left, to the line's start.
        std::string head;
        const std::size_t start = byte_at - at;
        while (start - head.size() > kKernelWindow) head += "# " + differentLetters(61) + "\n";
        head += differentLetters(start - head.size() - 1) + "\n";
        for (unsigned byte = 0; byte < 256; ++byte) {
          std::string input = head;
          input.append(place.line(at, static_cast<char>(byte))).append("\n").append(tail);
          const DefinedLines defined(input);
          const std::uint64_t may_take = linesAKernelMayTake(input);
          for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
            checkKernelTakesAll(kernel.divide, defined, may_take, [&] {
              return describe(kernel.name, ", byte ", byte, " as ", place.name, ", ", at,
                              " bytes into the line, at input byte ", byte_at);
            });
          }
        }
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_leads_comments_and_command_words_as_the_model_does) {
  // Every byte value as the first one that is not a space, held to the model
  // built on the patterns themselves; the kernels must take nearly every line.
  std::string script;
  for (const std::string& line : testing::linesLedByEveryByte()) script += line + "\n";
  const std::string expected = testing::modelDivision(script);
  const std::uint64_t lines = linesAKernelMayTake(script);
  for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
    BOOST_TEST_CONTEXT(kernel.name << " kernel") {
      BOOST_TEST(checkKernelOnInput(kernel.divide, script, 3 * script.size()) == lines);
      testing::ScriptedSource source(script, {});
      const testing::Divided divided = testing::divideAll(source, kernel.divide);
      BOOST_TEST((divided.output == expected));
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_stays_inside_its_input_and_output) {
  // Input just long enough for the first line's window, then any output room:
  // whatever a kernel takes, it writes nothing past the room it was given.
  const std::vector<std::string> lines = {"  mkdir out dir",
                                          std::string(kKernelReadSpan - 19, ' ')};
  for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
    for (std::size_t room = 0; room <= 3 * kKernelOutputRoom; ++room) {
      const Where where = [&] { return describe(kernel.name, ", output room ", room); };
      const std::uint64_t taken =
          checkKernelOnLines(kernel.divide, lines, "\r\n", room, Guard::after, where);
      const std::uint64_t most = room < kKernelOutputRoom ? 0U : 1U;
      if (taken > most) {
        BOOST_TEST_CONTEXT(where()) { BOOST_TEST(taken <= most); }
      }
    }
    // Less input than a line's window: nothing is taken. A line is taken
    // only when its whole input window lies before the end: the second line
    // here starts kKernelReadSpan - 1 bytes before it, then as many.
    BOOST_TEST(checkKernelOnLines(kernel.divide, {"ls", std::string(kKernelReadSpan - 8, 'x')},
                                  "\n", 8 * kKernelOutputRoom) == 0U);
    const std::string rest(kKernelReadSpan - 4, 'x');
    BOOST_TEST(checkKernelOnLines(kernel.divide, {"a", "b", rest}, "\n", 8 * kKernelOutputRoom) ==
               1U);
    BOOST_TEST(checkKernelOnLines(kernel.divide, {"a", "b", rest + "x"}, "\n",
                                  8 * kKernelOutputRoom) == 2U);
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_reads_only_its_span_of_a_line_past_its_reach) {
  // After a short line, one of leading spaces, then letters or spaces past
  // the reach, with no LF before the input's end, kKernelReadSpan bytes from
  // its start and right before an inaccessible page: a kernel looks for where
  // the spaces or the command word end, takes the short line alone, and reads
  // no byte past its span, however far in the spaces end. Every count of
  // spaces, from none to past the reach: a search that stops a lane or a step
  // late only shows at the counts just past kKernelLineReach.
  for (std::size_t spaces = 0; spaces <= kKernelReadSpan; ++spaces) {
    for (const char rest : {'q', ' ', '#'}) {
      const std::string input =
          std::string("ls\n").append(spaces, ' ').append(kKernelReadSpan - spaces, rest);
      for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
        BOOST_TEST_CONTEXT(kernel.name << ", " << spaces << " spaces, then '" << rest << "'") {
          BOOST_TEST(checkKernelOnInput(kernel.divide, input, 4 * kKernelOutputRoom) == 1U);
        }
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_fits_its_output_room_whatever_the_lines) {
  // "a" gives "a\na+\n": 5 bytes for 2 of input, the most there is. After a
  // run of them, a line whose stores reach furthest: the longest a kernel
  // takes, 255 letters, or a letter and 254 spaces, or the same with a window
  // or two less; then a tail of short lines. Each
  // kernel gets every output room from none up to more than it needs, and
  // its output ends right before an inaccessible page.
  const std::string tail = shortLines(40);
  std::vector<std::string> longest_lines;
  for (const std::size_t size : {kKernelWindow - 1, 3 * kKernelWindow - 1, kKernelLineReach - 1}) {
    longest_lines.push_back(differentLetters(size));
    longest_lines.push_back(std::string("q").append(size - 1, ' '));
  }
  for (const std::string& longest : longest_lines) {
    for (const std::size_t runs : {0, 1, 2, 5, 24, 25, 26, 530}) {
      std::string input;
      for (std::size_t i = 0; i < runs; ++i) input += "a\n";
      input.append(longest).append("\n").append(tail);
      const DefinedLines defined(input);
      const std::uint64_t may_take = linesAKernelMayTake(input);
      // Room for every byte of output and a line's stores beyond it.
      const std::size_t most = defined.outputSize() + kKernelOutputRoom;
      for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
        for (std::size_t room = 0; room <= most; ++room) {
          // The room ends at a guard page, or, starting right after one, at
          // any byte of an aligned slot, which a kernel that writes whole
          // slots must not overrun either.
          for (const Guard guard : {Guard::after, Guard::before}) {
            const Where where = [&] {
              return describe(kernel.name, ", ", runs, " runs, output room ", room,
                              guard == Guard::before ? ", guard before" : "");
            };
            const std::uint64_t taken =
                checkKernelOn(kernel.divide, defined, room, std::string_view::npos, guard, where);
            // Given room for all of it, a kernel takes every line it may.
            if (room == most) {
              BOOST_TEST_CONTEXT(where()) { BOOST_TEST(taken == may_take); }
            }
          }
        }
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_reads_nothing_past_its_input) {
  // Every end of input, cut anywhere, right before an inaccessible page:
  // inputs whose tail is short lines only, and inputs with long lines.
  std::string short_lines;
  std::string long_lines;
  for (int i = 0; short_lines.size() < 1500; ++i) {
    short_lines += i % 5 == 0   ? "# c\n"
                   : i % 3 == 0 ? "\r\n"
                                : "  ls -l " + differentLetters(i % 9) + "\n";
    // Lines of one to five windows, some too long for the kernels.
    long_lines += i % 4 == 0 ? std::string(20 + i * 37 % 300, i % 8 == 0 ? 'x' : ' ') + "#\n"
                             : "cd " + differentLetters(i % 60) + "\n";
  }
  for (const std::string* script : {&short_lines, &long_lines}) {
    // The lines a kernel takes from the input's start are the whole script's.
    const DefinedLines defined(*script);
    for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
      for (std::size_t size = 0; size <= script->size(); ++size) {
        const std::uint64_t taken =
            checkKernelOn(kernel.divide, defined, 3 * size + kKernelOutputRoom, size, Guard::after,
                          [&] { return describe(kernel.name, ", input of ", size, " bytes"); });
        // Given the whole script, and room, it takes every line it may.
        if (size == script->size()) {
          BOOST_TEST_CONTEXT(kernel.name << ", the whole script") {
            BOOST_TEST(taken == linesAKernelMayTake(*script));
          }
        }
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_takes_every_line_it_may) {
  // Lines of 0 to 255 bytes with room to spare: a kernel that stops early
  // loses no bytes, only speed, so count what each takes in one call.
  std::string input;
  for (std::size_t i = 0; i < 500; ++i) {
    const std::size_t size = (i * 37) % kKernelLineReach;
    input += (i % 3 == 0 ? std::string(size, ' ')
                         : std::string(size / 2, ' ') + differentLetters(size - size / 2)) +
             "\n";
  }
  BOOST_TEST_REQUIRE(linesAKernelMayTake(input) > 490U);
  for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
    BOOST_TEST_CONTEXT(kernel.name) {
      BOOST_TEST(checkKernelOnInput(kernel.divide, input, 4 * input.size()) ==
                 linesAKernelMayTake(input));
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
  std::uniform_int_distribution<std::size_t> length(0, 300);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string script;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t size = length(random) % (i % 3 == 0 ? 301 : 40);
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
    for (const NamedLineKernel& kernel : testing::kernelsUnderTest()) {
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

// A small, fast, seeded random source (xorshift64*): the differential check
// below draws millions of numbers, and must be quick under an emulator too.
class QuickRandom {
 public:
  explicit QuickRandom(std::uint64_t seed) : state_(seed | 1) {}
  // Returns a number below `bound` (> 0).
  std::size_t below(std::size_t bound) {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<std::size_t>(((state_ * 0x2545F4914F6CDD1DULL) >> 32) % bound);
  }

 private:
  std::uint64_t state_;
};

// A script of 1 to 12 random lines for the differential check: lengths at and
// beside 16, 32, 64, 128, 192 and 256 bytes or anywhere up to 300; indents, words of
// a-z, and the bytes that matter (space, '#', tab, lone CR, the neighbours
// of a-z, bytes from 0x80 up); LF or CR LF ends, the last line sometimes
// without one.
void generateScript(QuickRandom& random, std::string& script) {
  static const std::string kBytes = " #\t\r{`@[azmq.-/_09\x80\xc3\xa9\xff\x00"s;
  static constexpr std::size_t kLengths[] = {0,   1,   2,   15,  16,  17,  31,  32,
                                             33,  62,  63,  64,  65,  127, 128, 129,
                                             130, 191, 192, 193, 254, 255, 256, 257};
  static const std::string kLetters = differentLetters(200);
  script.clear();
  const std::size_t lines = 1 + random.below(12);
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t size =
        random.below(3) == 0 ? random.below(301) : kLengths[random.below(std::size(kLengths))];
    const std::size_t end = script.size() + size;
    if (random.below(4) == 0) script.append(random.below(size + 1), ' ');
    switch (random.below(3)) {
      case 0:
        script += '#';
        break;
      case 1:
        script.append(kLetters, random.below(20),
                      1 + random.below(random.below(4) == 0 ? 180 : 20));
        break;
      default:
        break;
    }
    while (script.size() < end) {
      const std::size_t roll = random.below(6);
      script += roll < 2   ? ' '
                : roll < 4 ? static_cast<char>('a' + random.below(26))
                           : kBytes[random.below(kBytes.size())];
    }
    script.resize(end);
    if (i + 1 < lines || random.below(4) != 0) script += random.below(4) == 0 ? "\r\n" : "\n";
  }
}

BOOST_AUTO_TEST_CASE(every_kernel_divides_100000_generated_scripts_as_the_definition_does) {
  // Seeded, so that a failure can be rerun; each script straight from an
  // input that ends before an inaccessible page into room that does too.
  QuickRandom random(1418);
  const std::vector<NamedLineKernel> kernels = testing::kernelsUnderTest();
  std::uint64_t lines_taken = 0;
  std::string script;
  for (int round = 0; round < 100'000; ++round) {
    generateScript(random, script);
    const DefinedLines defined(script);
    const std::uint64_t may_take = linesAKernelMayTake(script);
    for (const NamedLineKernel& kernel : kernels) {
      const Where where = [&] {
        return describe(kernel.name, ", script ", round, ": \"", script, "\"");
      };
      const std::uint64_t taken =
          checkKernelOn(kernel.divide, defined, 3 * script.size() + kKernelOutputRoom,
                        std::string_view::npos, Guard::after, where);
      if (taken != may_take) {
        BOOST_TEST_CONTEXT(where()) { BOOST_TEST(taken == may_take); }
      }
      lines_taken += taken;
    }
  }
  // Nearly one script in two has a line a kernel may take, for every kernel.
  const auto kernels_here = static_cast<std::uint64_t>(kernels.size());
  BOOST_TEST(lines_taken > 50'000U * kernels_here);
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
