// Which line kernel the tool runs: the fastest one the CPU it finds itself on
// can run, chosen once a run. Every kernel built for this CPU family is listed
// too, so that the tests, the fuzz target and the bench can hold each one to
// the per-line definition on any machine that can run it. The table is made
// from the list in this folder's CMakeLists.txt, in its order.
#pragma once

#include <span>
#include <string_view>

#include "line_kernels/kernel.h"

namespace script_parser {

struct NamedLineKernel {
  std::string_view name;
  LineKernel divide;
  bool (*runs_here)();  // true iff this CPU can run it
};

// Returns every kernel built for this CPU family, the fastest first; the
// last runs on every CPU.
std::span<const NamedLineKernel> lineKernels();

// Returns the fastest kernel this CPU can run.
LineKernel bestLineKernel();

}  // namespace script_parser
