// The test runner's entry point; the suites live in the *_test.cc files.
// Where Boost.Test has no library for the target, the runner compiles it in.
#define BOOST_TEST_MODULE script_parser
#ifdef SCRIPT_PARSER_BOOST_TEST_HEADER_ONLY
#include <boost/test/included/unit_test.hpp>
#else
#include <boost/test/unit_test.hpp>
#endif
