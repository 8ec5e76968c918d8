# Cross-compiling with Debian's g++-ARCH-linux-gnu for the architecture in
# DIAGMIN_CROSS_ARCH (s390x, aarch64, ...); programs built for it run under
# qemu-user, which CTest and the tests use as the emulator.
if(NOT DIAGMIN_CROSS_ARCH)
  message(FATAL_ERROR "set DIAGMIN_CROSS_ARCH to the target architecture, e.g. s390x")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIAGMIN_CROSS_ARCH)
set(triplet ${DIAGMIN_CROSS_ARCH}-linux-gnu)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DIAGMIN_CROSS_ARCH})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# The cross compiler's own libraries are in /usr/TRIPLET; the libraries that
# Debian's multiarch packages bring for the target (libutf8proc-dev:ARCH) are
# in /usr/lib/TRIPLET, beside the host's, with the headers they share in
# /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The loader of /usr/TRIPLET must find its own C library there, not the
# multiarch libc6:ARCH that libutf8proc-dev:ARCH brings in, which the host's
# loader cache lists and which is not the cross loader's build.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${DIAGMIN_CROSS_ARCH} -L /usr/${triplet} -E LD_LIBRARY_PATH=/usr/${triplet}/lib)
