// The tool end to end: the built binary run on fixture files, its stdout and
// stderr compared as bytes, its exit status checked. These cases hold on
// every platform; cli_posix_test.cc and cli_windows_test.cc hold the rest.
#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

#include "test_support.h"
#include "tool_runner.h"

namespace script_parser {
namespace {

using testing::asToolText;
using testing::fixture;
using testing::RunResult;
using testing::runTool;
using testing::TempDir;
using testing::writeFile;

BOOST_AUTO_TEST_SUITE(cli)

BOOST_AUTO_TEST_CASE(fixture_scripts_give_their_expected_bytes) {
  // The CR LF copy of the worked example shares its expected file with the LF one, so the input's
  // kind of line end must not show in the output.
  testing::checkFixtureOutputs(
      {
          {"worked_example.script", "worked_example.expected"},
          {"worked_example_crlf.script", "worked_example.expected"},
          {"empty.script", "empty.expected"},
          {"single_lf.script", "single_lf.expected"},
          {"no_final_lf.script", "no_final_lf.expected"},
          {"edge_cases.script", "edge_cases.expected"},
          {"bytes.script", "bytes.expected"},
      },
      /*as_tool_text=*/true);
}

BOOST_AUTO_TEST_CASE(only_the_first_argument_is_read) {
  // A second script read as well would add its lines to stdout, and a complaint about "-x" would
  // show in the status or on stderr.
  const RunResult result =
      runTool({fixture("no_final_lf.script"), fixture("worked_example.script"), "-x"});
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(result.out == asToolText("# a\nls\nls+-a+\n"));
  BOOST_TEST(result.err == "");
}

BOOST_AUTO_TEST_CASE(lines_of_several_mebibytes_divide_whole) {
  constexpr std::size_t kLength = std::size_t{5} << 20;
  const std::string spaces(kLength, ' ');
  const std::string letters(kLength, 'w');
  const std::string pluses(kLength, '+');
  TempDir dir;
  const std::string path = dir.file("long.script");
  // Four lines: spaces only, a word ended by CR LF, an indented comment, and an indented word with
  // one argument and no line end.
  writeFile(path, spaces + "\n" + letters + "\r\n" + spaces + "#" + letters + "\n" + spaces +
                      letters + " " + letters);
  const RunResult result = runTool({path});
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(result.err == "");
  // In order: a '+' for each space; the word, then the word and '+'; the comment unchanged; the
  // word, then its line with every space a '+' and one more at the end. That makes nine runs of 5
  // MiB.
  const std::string expected = pluses + "\n" + letters + "\n" + letters + "+\n" + spaces + "#" +
                               letters + "\n" + letters + "\n" + pluses + letters + "+" + letters +
                               "+\n";
  BOOST_TEST_REQUIRE(result.out.size() == asToolText(expected).size());
  // Compared as a bool, hence the extra parentheses: a failure must not print two texts of some 45
  // MiB.
  BOOST_TEST((result.out == asToolText(expected)));
}

BOOST_AUTO_TEST_CASE(failures_are_reported_with_status_and_reason) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string err;
  };
  const std::string missing = dir.file("missing.script");
  const std::string directory = dir.path().string();
  // Status 2 means no argument was given, 1 that the script could not be opened or read. An empty
  // argument still counts as one, and its empty path leaves nothing between the colons. POSIX lets
  // a directory be opened for reading and fails at the read, hence the separate message.
  const Case cases[] = {
      {{}, 2, "usage: script_parser SCRIPT\n"},
      {{missing},
       1,
       "script_parser: " + missing + ": open script file failed! (No such file or directory)\n"},
      {{""}, 1, "script_parser: : open script file failed! (No such file or directory)\n"},
#ifdef _WIN32
      // Windows will not open a directory as a file at all.
      {{directory},
       1,
       "script_parser: " + directory + ": open script file failed! (Permission denied)\n"},
#else
      {{directory}, 1, "script_parser: " + directory + ": read error (Is a directory)\n"},
#endif
  };
  for (const Case& c : cases) {
    BOOST_TEST_CONTEXT("arguments: " << c.args.size() << (c.args.empty() ? "" : " " + c.args[0])) {
      const RunResult result = runTool(c.args);
      BOOST_TEST(result.exit_status == c.exit_status);
      BOOST_TEST(result.out == "");
      BOOST_TEST(result.err == asToolText(c.err));
    }
  }
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
