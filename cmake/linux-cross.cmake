# Cross-compiles for another Linux CPU with Debian's cross toolchain for
# CROSS_TRIPLE (aarch64-linux-gnu, arm-linux-gnueabihf, i686-linux-gnu,
# powerpc64le-linux-gnu, riscv64-linux-gnu, s390x-linux-gnu, ...: the
# g++-CROSS_TRIPLE package), and runs what it builds (the tests) under
# qemu-user, with the target's C library from /usr/CROSS_TRIPLE.
# CROSS_TRIPLE comes from the preset, or else from the environment.
if(NOT CROSS_TRIPLE)
  set(CROSS_TRIPLE "$ENV{CROSS_TRIPLE}")
endif()
if(NOT CROSS_TRIPLE MATCHES "^([a-z0-9_]+)-linux-[a-z0-9]+$")
  message(FATAL_ERROR "CROSS_TRIPLE is '${CROSS_TRIPLE}', not a Linux triple such as i686-linux-gnu")
endif()
# The try-compile projects CMake runs read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TRIPLE)

# The CPU as CMake and qemu-user name it.
set(cpu ${CMAKE_MATCH_1})
set(qemu_cpu ${cpu})
if(cpu MATCHES "^i[3-6]86$")
  set(qemu_cpu i386)
elseif(cpu STREQUAL "powerpc64le")
  set(cpu ppc64le)
  set(qemu_cpu ppc64le)
elseif(cpu STREQUAL "powerpc64")
  set(cpu ppc64)
  set(qemu_cpu ppc64)
elseif(cpu STREQUAL "powerpc")
  set(qemu_cpu ppc)
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cpu})
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

# Search only the cross environment for libraries and headers, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(QEMU_USER NAMES qemu-${qemu_cpu} REQUIRED)
if(cpu STREQUAL "riscv64")
  # The riscv64 kernel list is picked by Linux's riscv_hwprobe call, which
  # qemu answers from 8.0 on; an older one would fail the CPU checks.
  execute_process(COMMAND ${QEMU_USER} --version OUTPUT_VARIABLE qemu_version)
  if(qemu_version MATCHES "version ([0-9]+)\\." AND CMAKE_MATCH_1 LESS 8)
    message(FATAL_ERROR "${QEMU_USER} is qemu ${CMAKE_MATCH_1}, which does not answer "
                        "riscv_hwprobe: run scripts/bootstrap_qemu_riscv64, then configure afresh")
  endif()
endif()
# One C library, the cross toolchain's, loader and libraries alike: with -L
# alone, the loader from /usr/CROSS_TRIPLE would search the multiarch
# folders too, and where the machine has that CPU's multiarch libc6 (a cross
# package build's dependency), it would load that libc.so.6 with its own
# loader, a mismatch that aborts every program.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_USER} -L /usr/${CROSS_TRIPLE} -E
                                  LD_LIBRARY_PATH=/usr/${CROSS_TRIPLE}/lib)
