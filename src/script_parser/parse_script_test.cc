#include "parse_script.h"

#include <boost/test/unit_test.hpp>

namespace script_parser {
namespace {

namespace utf = boost::unit_test;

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
