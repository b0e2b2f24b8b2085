// The tool end to end on Windows: every line end written goes out as CR LF
// (standard output is in text mode there), and the runtime expands wildcards
// in the arguments before the tool sees them.
#include <boost/test/unit_test.hpp>

#include <string>
#include <vector>

#include "test_support.h"
#include "tool_runner.h"

namespace script_parser {
namespace {

using testing::fixture;
using testing::RunResult;
using testing::runTool;
using testing::TempDir;
using testing::writeFile;

BOOST_AUTO_TEST_SUITE(cli_windows)

BOOST_AUTO_TEST_CASE(line_ends_are_written_as_cr_lf) {
  // These expected files are written out with CR LF, not derived.
  testing::checkFixtureOutputs(
      {
          {"worked_example.script", "worked_example.windows.expected"},
          {"worked_example_crlf.script", "worked_example.windows.expected"},
          {"bytes.script", "bytes.windows.expected"},
      },
      /*as_tool_text=*/false);
}

BOOST_AUTO_TEST_CASE(a_wildcard_argument_names_the_script) {
  TempDir dir;
  writeFile(dir.file("deploy_steps.script"), "ls -l\n");
  writeFile(dir.file("deploy_notes.txt"), "# not this one\n");
  const RunResult result = runTool({dir.file("deploy_*.script"), fixture("worked_example.script")});
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(result.err == "");
  BOOST_TEST(result.out == "ls\r\nls+-l+\r\n");
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
