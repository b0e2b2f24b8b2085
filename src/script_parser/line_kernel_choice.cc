/*
 * Tables the line kernels compiled for the target in order of preference, and picks the first
 * whose CPU check passes.
 */
#include "line_kernel_choice.h"

#include <array>

namespace script_parser {
namespace {

bool always() { return true; }

#if defined(__x86_64__)
bool hasAvx2() {
  __builtin_cpu_init();
  // The AVX2 kernel is compiled with BMI's bit scans as well.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}

// AVX2 must come before SSE2, whose check always passes: the search never gets beyond that entry.
constexpr std::array kKernels{
    NamedLineKernel{"avx2", divideLinesAvx2, hasAvx2},
    NamedLineKernel{"sse2", divideLinesSse2, always},
    NamedLineKernel{"portable", divideLinesPortable, always},
};
#else
constexpr std::array kKernels{
    NamedLineKernel{"portable", divideLinesPortable, always},
};
#endif

}  // namespace

// Unfiltered: an entry's runs_here() must return true before its divide is called.
std::span<const NamedLineKernel> lineKernels() { return kKernels; }

LineKernel bestLineKernel() {
  for (const NamedLineKernel& kernel : kKernels) {
    if (kernel.runs_here()) return kernel.divide;
  }
  return divideLinesPortable;
}

}  // namespace script_parser
