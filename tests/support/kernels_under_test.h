// Which line kernels the kernels' suite holds to the per-line definition in
// this run of the test runner: every kernel this CPU runs, or, when the run
// names one (`script_parser_tests --run_test=line_kernels -- --kernel=NAME`,
// one CTest entry a kernel), that one alone. A named kernel that this CPU
// cannot run is never tested and counted as passed: the runner says so and
// ends with kSkipStatus, which CTest reports as skipped.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "line_kernels/kernel_table.h"

namespace script_parser::testing {

// The status the runner ends with when the kernel named cannot run here.
inline constexpr int kSkipStatus = 77;

// Returns the NAME of the first --kernel=NAME in `arguments`, if any.
std::optional<std::string_view> namedKernel(std::span<char* const> arguments);

// Returns the kernels the suite tests in this run: those this CPU runs, and
// of them only the one that the runner's arguments after "--" name, if they
// name one.
std::vector<NamedLineKernel> kernelsUnderTest();

}  // namespace script_parser::testing
