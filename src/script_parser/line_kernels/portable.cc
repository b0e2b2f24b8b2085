// The portable line kernel: the lane loop (lane_loop.h) for every CPU
// without a vector kernel of its own, and the last entry of the kernel list,
// which every CPU runs. Its lanes are the CPU family's baseline's: compiled
// for each family, this file says which way they go there.
#include "line_kernels/kernel.h"
#include "line_kernels/lane_loop.h"

namespace script_parser::line_kernels::portable {
namespace {

// Where the baseline does not promise that an unaligned access is fast, the
// compiler moves an unaligned lane a byte at a time: RISC-V (some cores trap
// on one) and armel's ARMv5TE, which has no unaligned loads at all. There
// the lanes move through aligned slots, joined by shifts once a line's
// lanes stream (the bench's riscv64 and armel portable rows).
#if (defined(__riscv) && !defined(__riscv_misaligned_fast)) || \
    (defined(__arm__) && !defined(__ARM_FEATURE_UNALIGNED))
using BaselineMoves = lane_loop::LanesThroughSlots;
#else
using BaselineMoves = lane_loop::LanesAsTheyLie;
#endif

// Where the baseline has no instruction that counts a register's trailing
// zero bits (RISC-V without its bit-manipulation extension Zbb, as Debian's
// riscv64 baseline), the compiler calls a C library routine for it, three
// times a line: a multiply finds the first mark instead.
#if defined(__riscv) && !defined(__riscv_zbb)
using BaselineZeros = lane_loop::MultipliedZeros;
#else
using BaselineZeros = lane_loop::CountedZeros;
#endif

struct PortableLanes : BaselineMoves {
  using FirstMarked = BaselineZeros;
};

}  // namespace

KernelProgress divideLines(const char* in, const char* in_end, char* out, const char* out_end) {
  return lane_loop::divideLines<PortableLanes>(in, in_end, out, out_end);
}

}  // namespace script_parser::line_kernels::portable
