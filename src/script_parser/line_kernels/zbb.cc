// The lane loop (lane_loop.h) for riscv64 cores beyond the baseline: with
// the bit-manipulation extension Zbb (a zero count and and-not in one
// instruction each) and unaligned loads and stores that the system reports
// fast. Such a core moves its lanes as they lie, not through aligned slots:
// the baseline's two costs gone, a line takes about half the instructions.
// The kernel list compiles this file with Zbb on, and with the tuning of a
// core whose unaligned accesses are fast, which is what makes the compiler
// load an unaligned lane in one instruction.
#include "line_kernels/kernel.h"
#include "line_kernels/lane_loop.h"

namespace script_parser::line_kernels::zbb {
namespace {

// Lanes as they lie, each first mark found by Zbb's zero count (ctz).
struct ZbbLanes : lane_loop::LanesAsTheyLie {
  using FirstMarked = lane_loop::CountedZeros;
};

}  // namespace

KernelProgress divideLines(const char* in, const char* in_end, char* out, const char* out_end) {
  return lane_loop::divideLines<ZbbLanes>(in, in_end, out, out_end);
}

}  // namespace script_parser::line_kernels::zbb
