// Compiles the Boost.Test runtime once a build, with the tool's own flags:
// the tool links it so that its checks have something to call, and the test
// runner links the same objects (its main is tests/support/test_main.cc).
// It brings no main: each program keeps its own.
//
// Without the floating-point environment: the execution monitor would turn
// floating-point exceptions on and off around a test tree (feenableexcept
// and its kin, from libm), and neither the tool nor the suites ask for that
// (it is off unless --detect_fp_exceptions is given), so the runtime leaves
// it out and the tool loads no libm.
#define BOOST_NO_FENV_H
#define BOOST_TEST_NO_MAIN
#include <boost/test/included/unit_test.hpp>
