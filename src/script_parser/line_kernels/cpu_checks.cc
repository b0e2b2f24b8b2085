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

}  // namespace script_parser::cpu_checks
