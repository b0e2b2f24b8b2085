# Cross-compiles for another Linux CPU with Debian's cross toolchain for
# CROSS_TRIPLE, and runs what it builds (the tests) under qemu-user, with the
# target's C library from /usr/CROSS_TRIPLE. Included by the per-CPU files.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

# Search only the cross environment for libraries and headers, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(QEMU_USER NAMES qemu-${QEMU_CPU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_USER} -L /usr/${CROSS_TRIPLE})
