# Hardening and reproducibility for every Linux build of the tool, as a
# distribution builds its packages; what mingw-w64 offers on Windows.
#
# Flags a packager hands in through the environment are honoured: CXXFLAGS
# and LDFLAGS as CMake reads them, and CPPFLAGS (which CMake itself ignores)
# added to the compile flags. The hardening below is added to them, never put
# in their place: where they already choose a setting (say
# -fno-stack-protector, or -U_FORTIFY_SOURCE), nothing here overrides it, and
# what they lack (stack clash and control-flow protection on Debian 12) is
# added once. One exception: a fortify level below the one this compiler
# offers is raised to it.
#
# Sanitizer and fuzzing builds get none of the hardening: their own
# instrumentation does the checking, and fortified string functions would
# hide accesses from it.
#
# Included by CMakeLists.txt once target_is_x86_64 and target_is_aarch64 are set.

# The build path stays out of the binary: every file name the compiler
# records (the checks' source positions, debug information) is relative to
# the source tree, like "src/script_parser/parse_script.cc".
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/="
                    "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/")

# Each word of CPPFLAGS that the compile flags do not hold already: debhelper
# hands CMake the CPPFLAGS inside CXXFLAGS too, and a second -D_FORTIFY_SOURCE
# would only be noise (or a redefinition warning).
if(DEFINED ENV{CPPFLAGS} AND NOT SCRIPT_PARSER_CPPFLAGS_ADDED)
  separate_arguments(cppflags UNIX_COMMAND "$ENV{CPPFLAGS}")
  separate_arguments(have UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  set(flags "${CMAKE_CXX_FLAGS}")
  foreach(flag IN LISTS cppflags)
    if(NOT flag IN_LIST have)
      string(APPEND flags " ${flag}")
    endif()
  endforeach()
  string(STRIP "${flags}" flags)
  set(CMAKE_CXX_FLAGS "${flags}" CACHE STRING "Flags used by the CXX compiler during all build types."
      FORCE)
  set(SCRIPT_PARSER_CPPFLAGS_ADDED ON CACHE INTERNAL "CPPFLAGS from the environment are in CMAKE_CXX_FLAGS")
endif()

set(sanitized OFF)
if(SCRIPT_PARSER_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(sanitized ON)
endif()

# harden_compile(REGEX FLAG...): adds FLAG... unless the flags given already match REGEX.
function(harden_compile regex)
  if(NOT CMAKE_CXX_FLAGS MATCHES "${regex}")
    add_compile_options(${ARGN})
  endif()
endfunction()
function(harden_link regex)
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "${regex}")
    add_link_options(${ARGN})
  endif()
endfunction()

if(WIN32)
  # Address space layout randomisation (64-bit too) and no execution from data.
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
elseif(NOT sanitized)
  include(CheckPIESupported)

  harden_compile("-W(no-)?format" -Wformat -Werror=format-security)
  harden_compile("-f(no-)?stack-protector" -fstack-protector-strong)
  harden_compile("-f(no-)?stack-clash-protection" -fstack-clash-protection)
  # Fortified string and memory functions need an optimising build (not
  # Debug, nor flags asking for -O0, as DEB_BUILD_OPTIONS=noopt does). Level
  # 3 also checks sizes known only at run time, where the compiler can (GCC
  # 12): flags that ask for a lower level without turning it off (Debian
  # 12's dpkg-buildflags gives 2) are raised to it; -U_FORTIFY_SOURCE alone,
  # or a level as high, is kept.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    set(fortify_level 3)
  else()
    set(fortify_level 2)
  endif()
  set(fortify ON)
  if(CMAKE_CXX_FLAGS MATCHES "(^| )-O0( |$)")
    set(fortify OFF)
  elseif(CMAKE_CXX_FLAGS MATCHES "-D_FORTIFY_SOURCE=([0-9]+)")
    if(NOT CMAKE_MATCH_1 LESS fortify_level)
      set(fortify OFF)
    endif()
  elseif(CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    set(fortify OFF)
  endif()
  if(fortify)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
                        "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${fortify_level}>")
  endif()

  if(target_is_x86_64)
    # The tool's code, Boost.Test's and the static C++ runtime's are built
    # for indirect-branch tracking and shadow stacks. The program is not
    # marked as such (no IBT, SHSTK property), because not all of it is: the
    # C library's start files on Debian 12, Scrt1.o, crti.o and crtn.o, carry
    # no marking, and crti.o's _init and _fini, which the C library calls
    # through pointers, begin with no endbr64. The linker sees that and
    # leaves the marking off, as it does for every program there
    # (-Wl,-z,cet-report=warning lists exactly those three files); with
    # marked start files the same build is marked.
    harden_compile("-fcf-protection" -fcf-protection)
  elseif(target_is_aarch64)
    harden_compile("-mbranch-protection" -mbranch-protection=standard)
  endif()

  # Position-independent executables, read-only relocations, bound at start.
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  harden_link("-z,(no)?relro" LINKER:-z,relro)
  harden_link("-z,(now|lazy)" LINKER:-z,now)
endif()
