// Compiles the Boost.Test runtime into the tool, with the tool's own flags,
// so that its checks have something to call. It brings no main: the tool
// keeps its own.
//
// Without the floating-point environment: the execution monitor would turn
// floating-point exceptions on and off around a test tree (feenableexcept
// and its kin, from libm), and the tool never runs one, so its copy leaves
// that out and the tool loads no libm. Only this file's copy of the runtime
// is so built; the test runner's copy (tests/support/test_main.cc) keeps it,
// and the checks it shares with the tool (parse_script.cc) never touch it.
#define BOOST_NO_FENV_H
#define BOOST_TEST_NO_MAIN
#include <boost/test/included/unit_test.hpp>
