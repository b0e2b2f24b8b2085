/*
 * Filters the kernel table by the CPU check and by an optional name from the runner's command
 * line.
 */
#include "kernels_under_test.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>

namespace script_parser::testing {

std::optional<std::string_view> namedKernel(std::span<char* const> arguments) {
  constexpr std::string_view kOption = "--kernel=";
  for (const char* argument : arguments) {
    const std::string_view word = argument;
    // An empty NAME still counts as a name, so it does not select every kernel.
    if (word.starts_with(kOption)) return word.substr(kOption.size());
  }
  return std::nullopt;
}

std::vector<NamedLineKernel> kernelsUnderTest() {
  const auto& suite = boost::unit_test::framework::master_test_suite();
  // Boost.Test fills in these arguments when it initialises, so call this only after the runner
  // has started.
  const std::optional<std::string_view> named =
      namedKernel(std::span<char* const>(suite.argv, static_cast<std::size_t>(suite.argc)));
  std::vector<NamedLineKernel> kernels;
  std::copy_if(lineKernels().begin(), lineKernels().end(), std::back_inserter(kernels),
               [&](const NamedLineKernel& kernel) {
                 return kernel.runs_here() && (!named || kernel.name == *named);
               });
  return kernels;
}

}  // namespace script_parser::testing
