// Compiles the Boost.Test runtime into the tool, with the tool's own flags,
// so that its checks have something to call. It brings no main: the tool
// keeps its own.
#define BOOST_TEST_NO_MAIN
#include <boost/test/included/unit_test.hpp>
