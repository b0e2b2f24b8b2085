// The test runner's entry point; the suites live in the *_test.cc files. The
// Boost.Test runtime is the tool's own (src/script_parser/boost_test_runtime.cc),
// compiled once a build and linked into both.
//
// After "--", --kernel=NAME limits the kernels' suite to the kernel NAME
// (kernels_under_test.h). One this CPU cannot run makes the runner say so
// and end with kSkipStatus before any test runs; one the build lacks is an
// error (status 2).
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "kernels_under_test.h"
#include "line_kernels/kernel_table.h"

namespace {

// Names the master suite, as BOOST_TEST_MODULE would; the suites register
// themselves.
boost::unit_test::test_suite* nameTheSuite(int /*argc*/, char* /*argv*/[]) {
  boost::unit_test::framework::master_test_suite().p_name.value = "script_parser";
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  using script_parser::NamedLineKernel;
  const std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
  const auto after_options =
      std::find_if(arguments.begin(), arguments.end(),
                   [](const char* argument) { return std::string_view(argument) == "--"; });
  const std::optional<std::string_view> named =
      script_parser::testing::namedKernel(std::span<char* const>(after_options, arguments.end()));
  if (named) {
    const auto kernels = script_parser::lineKernels();
    const auto kernel =
        std::find_if(kernels.begin(), kernels.end(),
                     [&](const NamedLineKernel& each) { return each.name == *named; });
    if (kernel == kernels.end()) {
      script_parser::printErrorLine("script_parser_tests: this build has no '" +
                                    std::string(*named) + "' kernel");
      return 2;
    }
    if (!kernel->runs_here()) {
      std::printf("SKIPPED: the %s kernel cannot run on this CPU, so it is not tested here\n",
                  std::string(*named).c_str());
      return script_parser::testing::kSkipStatus;
    }
  }
  return boost::unit_test::unit_test_main(&nameTheSuite, argc, argv);
}
