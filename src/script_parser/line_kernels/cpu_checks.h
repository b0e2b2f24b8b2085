// The run-time checks the kernel list names (RUNS_IF): each returns true iff
// the CPU the tool runs on has every instruction set a kernel is compiled
// for. They are compiled for the CPU family's baseline, never with a
// kernel's flags, so they run on any CPU of the family.
#pragma once

namespace script_parser::cpu_checks {

// Returns true: for the kernels that every CPU of their family runs.
bool always();

#if defined(__x86_64__)
// Returns true iff the CPU has AVX2, BMI1 and BMI2 (and the system has turned
// on the AVX state).
bool hasAvx2AndBmi();
#endif

#if defined(__i386__)
// Returns true iff the CPU has SSE2.
bool hasSse2();
#endif

#if defined(__arm__)
// Returns true iff the CPU has NEON (Advanced SIMD), as the system's hardware
// capability bits say.
bool hasNeon();
#endif

#if defined(__riscv)
// Returns true iff the CPU has the bit-manipulation extension Zbb and the
// system reports its unaligned loads and stores fast.
bool hasZbbAndFastUnaligned();
#endif

}  // namespace script_parser::cpu_checks
