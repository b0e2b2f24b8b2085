// The test runner's entry point; the suites live in the *_test.cc files.
#define BOOST_TEST_MODULE script_parser
#define BOOST_TEST_DYN_LINK
#include <boost/test/unit_test.hpp>
