# Cross-compiling with Debian's g++-TRIPLET for the target named by
# DIAGMIN_CROSS_TRIPLET (i686-linux-gnu, arm-linux-gnueabihf,
# mips64el-linux-gnuabi64, ...); programs built for it run under qemu-user's
# DIAGMIN_CROSS_QEMU (qemu-i386, qemu-arm, ...), which CTest and the tests use
# as the emulator.
foreach(variable DIAGMIN_CROSS_TRIPLET DIAGMIN_CROSS_QEMU)
  if(NOT ${variable})
    message(FATAL_ERROR "set DIAGMIN_CROSS_TRIPLET and DIAGMIN_CROSS_QEMU, e.g. i686-linux-gnu and qemu-i386")
  endif()
endforeach()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DIAGMIN_CROSS_TRIPLET DIAGMIN_CROSS_QEMU)
set(triplet ${DIAGMIN_CROSS_TRIPLET})
set(CMAKE_SYSTEM_NAME Linux)
# The processor as the triplet names it (i686, arm, powerpc64le, ...).
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${triplet})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# The cross compiler's own libraries are in /usr/TRIPLET; the others the
# program links (utf8proc) are compiled here from their sources.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The guest's loader takes its C library from the cross compiler's root, as
# it was built with it: LD_LIBRARY_PATH goes before the system's cache, which
# names the architecture's own libraries where they are installed too
# (multiarch), and those would not match the loader.
set(CMAKE_CROSSCOMPILING_EMULATOR ${DIAGMIN_CROSS_QEMU} -L /usr/${triplet} -E LD_LIBRARY_PATH=/lib)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
  # Pointer authentication by qemu's own algorithm rather than the
  # architected QARMA: the same signing and checking for the program, and far
  # cheaper to emulate in code that signs every return, as the tests' does.
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu max,pauth-impdef=on)
endif()
