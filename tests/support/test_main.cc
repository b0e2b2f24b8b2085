// The test runner's entry point; the suites live in the *_test.cc files. The
// Boost.Test runtime is the tool's own (src/script_parser/boost_test_runtime.cc),
// compiled once a build and linked into both.
#include <boost/test/unit_test.hpp>

namespace {

// Names the master suite, as BOOST_TEST_MODULE would; the suites register
// themselves.
boost::unit_test::test_suite* nameTheSuite(int /*argc*/, char* /*argv*/[]) {
  boost::unit_test::framework::master_test_suite().p_name.value = "script_parser";
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) { return boost::unit_test::unit_test_main(&nameTheSuite, argc, argv); }
