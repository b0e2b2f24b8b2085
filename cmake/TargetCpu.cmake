# The CPU family the build is for, decided once, from what the compiler
# itself predefines: a native build names its processor as the kernel does
# (armv7l, mips64, i686 on a 64-bit kernel...), and one processor may run
# two ABIs that need different code (armel's soft-float and armhf's VFP), so
# neither CMAKE_SYSTEM_PROCESSOR nor a triple can tell. Sets:
#   target_cpu   the family, named as Debian names the ABI where one
#                processor has two (x86_64, i686, aarch64, armhf, armel,
#                ppc64le, s390x, riscv64, mipsel, mips64el), or else the
#                processor CMake names
#   target_qemu  qemu-user's program for it (qemu-x86_64, qemu-arm, ...)
#   target_debian_arch   Debian's name for the architecture (amd64, armhf,
#                i386, ppc64el...), empty for a processor of no family here
#   target_is_x86_64, target_is_aarch64   ON or OFF
# Kernels, hardening flags, tests and the Debian package depend on these.
#
# SCRIPT_PARSER_DEBIAN_ARCH, when set (the Debian package's build sets it to
# DEB_HOST_ARCH), must be target_debian_arch, or configure fails: a family
# told wrong never reaches a package.

# FAMILY DEBIAN QEMU PROCESSORS MACROS: the compiler predefines every one of
# MACROS (NAME, or !NAME where it must not) for FAMILY, which Debian calls
# DEBIAN; PROCESSORS matches the names a native build's processor
# (CMAKE_SYSTEM_PROCESSOR, uname's) has on systems of the family. The first
# row whose MACROS hold wins.
set(cpu_families
    "x86_64 amd64 x86_64 ^(x86_64|amd64|AMD64)$ __x86_64__"
    "i686 i386 i386 ^(i[3-6]86|x86_64|amd64|AMD64)$ __i386__"
    "aarch64 arm64 aarch64 ^(aarch64|arm64)$ __aarch64__"
    "armhf armhf arm ^(arm.*|aarch64)$ __arm__ __ARM_PCS_VFP"
    "armel armel arm ^(arm.*|aarch64)$ __arm__ !__ARM_PCS_VFP"
    "ppc64le ppc64el ppc64le ^(ppc64le|powerpc64le)$ __powerpc64__ __LITTLE_ENDIAN__"
    "s390x s390x s390x ^s390x$ __s390x__"
    "riscv64 riscv64 riscv64 ^riscv64$ __riscv __LP64__"
    "mips64el mips64el mips64el ^mips64(el)?$ __mips64 __MIPSEL__"
    "mipsel mipsel mipsel ^mips(el|64|64el)?$ __mips__ __MIPSEL__ !__mips64")

# (With the build's flags, which may choose another ABI: -m32, say.)
separate_arguments(cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${cxx_flags} -dM -E -x c++ -
                INPUT_FILE /dev/null OUTPUT_VARIABLE predefined RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
  set(predefined "")
endif()
string(REGEX MATCHALL "#define [A-Za-z0-9_]+" predefined "${predefined}")
list(TRANSFORM predefined REPLACE "^#define " "")

set(target_cpu "")
set(target_debian_arch "")
set(known_processor OFF)
# For the message when no row holds: what each row asks, and which of those
# macros the compiler does predefine.
set(asked_for "")
set(seen "")
foreach(row IN LISTS cpu_families)
  separate_arguments(row)
  list(POP_FRONT row family debian_arch qemu processors)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "${processors}")
    set(known_processor ON)
  endif()
  list(JOIN row " " macros)
  string(APPEND asked_for "\n  ${family}: ${macros}")
  set(holds ON)
  foreach(macro IN LISTS row)
    string(REGEX REPLACE "^!" "" name "${macro}")
    if(name IN_LIST predefined AND NOT name IN_LIST seen)
      list(APPEND seen ${name})
    endif()
    if(macro MATCHES "^!(.+)$")
      if(CMAKE_MATCH_1 IN_LIST predefined)
        set(holds OFF)
      endif()
    elseif(NOT macro IN_LIST predefined)
      set(holds OFF)
    endif()
  endforeach()
  if(holds)
    set(target_cpu ${family})
    set(target_debian_arch ${debian_arch})
    set(target_qemu qemu-${qemu})
    break()
  endif()
endforeach()
if(NOT target_cpu)
  list(JOIN seen " " seen)
  if(NOT seen)
    set(seen "none of them")
  endif()
  if(known_processor)
    # A family of the table, misread: building it as a processor of no
    # family would drop its kernels and CPU checks unseen.
    message(FATAL_ERROR "the processor is ${CMAKE_SYSTEM_PROCESSOR}, but the compiler "
                        "(${CMAKE_CXX_COMPILER} ${CMAKE_CXX_FLAGS}) predefines what no CPU family "
                        "asks for. Of the macros the families name it predefines: ${seen}. "
                        "The families ask for:${asked_for}")
  endif()
  set(target_cpu ${CMAKE_SYSTEM_PROCESSOR})
  set(target_qemu qemu-${target_cpu})
  message(STATUS "CPU family: none known for processor ${target_cpu}: the portable kernel "
                 "alone, and no CPU checks")
else()
  message(STATUS "CPU family: ${target_cpu}")
endif()
# For what checks a build's package (scripts/cross_package reads the cache).
set(SCRIPT_PARSER_TARGET_DEBIAN_ARCH "${target_debian_arch}" CACHE INTERNAL
    "Debian's name for the architecture this build is for")
if(SCRIPT_PARSER_DEBIAN_ARCH AND NOT SCRIPT_PARSER_DEBIAN_ARCH STREQUAL target_debian_arch)
  message(FATAL_ERROR "built for Debian's ${SCRIPT_PARSER_DEBIAN_ARCH}, but the compiler "
                      "(${CMAKE_CXX_COMPILER}) builds for CPU family '${target_cpu}', which "
                      "Debian calls '${target_debian_arch}'")
endif()

set(target_is_x86_64 OFF)
set(target_is_aarch64 OFF)
if(target_cpu STREQUAL "x86_64")
  set(target_is_x86_64 ON)
elseif(target_cpu STREQUAL "aarch64")
  set(target_is_aarch64 ON)
endif()
