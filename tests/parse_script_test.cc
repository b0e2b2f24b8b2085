#include "parse_script.h"

#include <boost/test/results_collector.hpp>
#include <boost/test/unit_test.hpp>

#include "tool_runner.h"

namespace script_parser {
namespace {

namespace utf = boost::unit_test;

// Returns the number of assertions that have passed so far in the running case.
std::size_t assertionsPassedInThisCase() {
  const utf::test_unit_id id = utf::framework::current_test_case().p_id;
  return utf::results_collector.results(id).p_assertions_passed;
}

BOOST_AUTO_TEST_SUITE(parse_script)

BOOST_AUTO_TEST_CASE(states_two_passing_checks_on_a_readable_script) {
  // The empty script: nothing reaches this runner's standard output.
  const std::size_t before = assertionsPassedInThisCase();
  const int status = parseScript(testing::fixture("empty.script").c_str());
  const std::size_t passed = assertionsPassedInThisCase() - before;
  BOOST_TEST(status == 0);
  BOOST_TEST(passed == 2U);
}

BOOST_AUTO_TEST_SUITE_END()

// Outside a test run the opening check is silent (the cli suite shows that).
// Inside one it is a live critical check: it fails once, with its message, and
// ends the test case, which Boost.Test then counts as failed whatever it
// expected. So this case is disabled in ordinary runs; CTest runs it by name
// and passes it only when its log shows exactly that one failure.
BOOST_AUTO_TEST_SUITE(parse_script_inside_a_test_run, *utf::disabled())

BOOST_AUTO_TEST_CASE(opening_check_fails_and_ends_the_case) {
  parseScript("/nonexistent/script_parser/test.script");
  BOOST_ERROR("the critical opening check should have ended this test case");
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
