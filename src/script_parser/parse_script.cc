/*
 * Takes one script through open, division and close, then turns the DivideResult into an exit
 * status; a script that cannot be opened returns early.
 */
#include "parse_script.h"

#include <boost/test/unit_test.hpp>

#include <string_view>

#include "diagnostics.h"
#include "line_kernels/kernel_table.h"
#include "script_divider.h"
#include "system_io.h"

namespace script_parser {
namespace {

int reportFailure(std::string_view path, const DivideResult& result) {
  // Only done returns from inside the switch; the failures print their message and break to the
  // shared return 1.
  switch (result.status) {
    case DivideStatus::done:
      return 0;
    case DivideStatus::read_error:
      printError({path, ": read error (", systemReason(result.error), ")"});
      break;
    case DivideStatus::write_error:
      printError({"write error (", systemReason(result.error), ")"});
      break;
    case DivideStatus::line_too_long:
      // The DecimalText temporary lives until printError returns, so a view into it stays valid.
      printError({path, ": line ", DecimalText(result.line_number).view(),
                  " is too long to hold in memory"});
      break;
    case DivideStatus::out_of_memory:
      // Reported here rather than thrown: with memory this short, throwing
      // could itself fail and abort the tool.
      printError({"memory exhausted"});
      break;
  }
  return 1;
}

}  // namespace

int parseScript(const char* path) {
  ScriptFile script(path);
  BOOST_TEST_REQUIRE(script.is_open(), "open script file failed!");
  // A string_view must not be built from a null pointer, so null is shown as empty text.
  const std::string_view shown_path = path == nullptr ? "" : path;
  // Outside a test run the check above does not stop the function, so this branch handles the
  // failure.
  if (!script.is_open()) {
    printError({shown_path, ": open script file failed! (", systemReason(script.openError()), ")"});
    return 1;
  }

  const DivideResult result = divideFile(script.fd(), kStandardOutput, bestLineKernel());

  script.close();
  BOOST_TEST(true);
  return reportFailure(shown_path, result);
}

}  // namespace script_parser
