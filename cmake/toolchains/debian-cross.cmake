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
# The cross compiler's own libraries are in /usr/TRIPLET; the others the
# program links (utf8proc) in DIAGMIN_TARGET_LIBRARIES, unpacked from
# Debian's packages for the architecture (cmake/toolchains/target-libraries),
# their libraries under usr/lib/TRIPLET and their headers under usr/include.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIAGMIN_TARGET_LIBRARIES)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${DIAGMIN_TARGET_LIBRARIES})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The guest's loader takes its C library from the cross compiler's root, as
# it was built with it: LD_LIBRARY_PATH goes before the system's cache, which
# names the architecture's own libraries where they are installed too
# (multiarch), and those would not match the loader.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${DIAGMIN_CROSS_ARCH} -L /usr/${triplet} -E LD_LIBRARY_PATH=/lib)
if(DIAGMIN_CROSS_ARCH STREQUAL aarch64)
  # Pointer authentication by qemu's own algorithm rather than the
  # architected QARMA: the same signing and checking for the program, and far
  # cheaper to emulate in code that signs every return, as the tests' does.
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu max,pauth-impdef=on)
endif()
