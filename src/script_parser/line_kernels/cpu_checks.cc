// The CPU checks, each asked once a run, when the kernel is picked.
#include "line_kernels/cpu_checks.h"

// Any header of the C++ library brings the C library's own, which says
// whether it is glibc (__GLIBC__), before that is asked below.
#include <version>

// glibc's CPU feature header is C: its two inline tests return _Bool, which
// GCC's C++ takes as an extension and clang's does not. Spelled bool while it
// is read, the header serves both compilers, so that the builds the emulated
// CPU checks run (GCC's) decide with the same code as the clang builds
// (sanitizers, fuzzing, analysis).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GLIBC__) && \
    __has_include(<sys/platform/x86.h>)
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cppcoreguidelines-macro-usage)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define SCRIPT_PARSER_GLIBC_CPU_FEATURES 1
#endif

#if defined(__arm__) && defined(__linux__)
#include <sys/auxv.h>
#endif

#if defined(__riscv) && defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#endif

namespace script_parser::cpu_checks {

bool always() { return true; }

#if defined(__x86_64__)
bool hasAvx2AndBmi() {
#ifdef SCRIPT_PARSER_GLIBC_CPU_FEATURES
  // The C library has asked the CPU already, at start-up. Asking again costs
  // a CPUID per question, and on a virtual machine each one traps to the
  // hypervisor: the compiler's own check took 0.1 ms there, as long as the
  // whole of a small script's run.
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
#endif
}
#endif

#if defined(__i386__)
bool hasSse2() {
#ifdef SCRIPT_PARSER_GLIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(SSE2);  // asked at start-up, as above
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
#endif
}
#endif

#if defined(__arm__)
bool hasNeon() {
#if defined(__linux__)
  // The bit Linux sets for NEON in AT_HWCAP (its HWCAP_NEON, for 32-bit ARM).
  constexpr unsigned long kHwcapNeon = 1UL << 12;
  return (getauxval(AT_HWCAP) & kHwcapNeon) != 0;
#else
  return false;
#endif
}
#endif

#if defined(__riscv)
bool hasZbbAndFastUnaligned() {
#if defined(__linux__)
  // Linux answers for RISC-V (from 6.4) with its riscv_hwprobe call: a
  // list of key and value pairs, filled in, each key it does not know set to
  // -1. Its numbers are Linux's own; older C libraries' headers lack them.
  // Without the call (an older system, or an emulator that lacks it) the
  // CPU is taken to have neither.
  constexpr long kHwprobeCall = 258;
  struct Pair {
    std::int64_t key;
    std::uint64_t value;
  };
  constexpr std::int64_t kBaseExtensions = 4;        // RISCV_HWPROBE_KEY_IMA_EXT_0
  constexpr std::uint64_t kZbb = 1U << 4;            // RISCV_HWPROBE_EXT_ZBB
  constexpr std::int64_t kPerformance = 5;           // RISCV_HWPROBE_KEY_CPUPERF_0
  constexpr std::int64_t kUnalignedScalarSpeed = 9;  // ..._KEY_MISALIGNED_SCALAR_PERF
  constexpr std::uint64_t kSpeedMask = 7;
  constexpr std::uint64_t kFast = 3;  // RISCV_HWPROBE_MISALIGNED_FAST, in both keys
  std::array<Pair, 3> pairs{{{kBaseExtensions, 0}, {kPerformance, 0}, {kUnalignedScalarSpeed, 0}}};
  if (syscall(kHwprobeCall, pairs.data(), pairs.size(), 0, nullptr, 0) != 0) return false;
  const auto& [extensions, performance, unaligned] = pairs;
  if (extensions.key != kBaseExtensions || (extensions.value & kZbb) == 0) return false;
  // The newer key, where the system knows it; the older one holds the same
  // answer among other bits.
  if (unaligned.key == kUnalignedScalarSpeed) return unaligned.value == kFast;
  return performance.key == kPerformance && (performance.value & kSpeedMask) == kFast;
#else
  return false;
#endif
}
#endif

}  // namespace script_parser::cpu_checks
