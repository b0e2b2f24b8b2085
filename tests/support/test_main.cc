// The test runner's entry point; the suites live in the *_test.cc files.
// Boost.Test is compiled in from its headers, as it is into the tool.
#define BOOST_TEST_MODULE script_parser
#include <boost/test/included/unit_test.hpp>
