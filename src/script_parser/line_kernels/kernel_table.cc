// The kernel table, and the pick from it, once a run.
#include "line_kernels/kernel_table.h"

#include <algorithm>

// Made from the list in CMakeLists.txt: kBuiltKernels, fastest first.
#include "built_kernels.h"

namespace script_parser {

std::span<const NamedLineKernel> lineKernels() { return line_kernels::kBuiltKernels; }

LineKernel bestLineKernel() {
  const auto& kernels = line_kernels::kBuiltKernels;
  const auto* const best =
      std::find_if(kernels.begin(), kernels.end(),
                   [](const NamedLineKernel& kernel) { return kernel.runs_here(); });
  return best == kernels.end() ? kernels.back().divide : best->divide;
}

}  // namespace script_parser
