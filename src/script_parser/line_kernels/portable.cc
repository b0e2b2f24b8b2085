// The portable line kernel: the lane loop (lane_loop.h) for every CPU
// without a vector kernel of its own, and the last entry of the kernel list,
// which every CPU runs. Where the baseline does not promise fast unaligned
// access (RISC-V, armel), its lanes move through aligned slots (lanes.h).
#include "line_kernels/kernel.h"
#include "line_kernels/lane_loop.h"
#include "line_kernels/lanes.h"

namespace script_parser::line_kernels::portable {

KernelProgress divideLines(const char* in, const char* in_end, char* out, const char* out_end) {
  return lane_loop::divideLines<lane_loop::BaselineLanes>(in, in_end, out, out_end);
}

}  // namespace script_parser::line_kernels::portable
