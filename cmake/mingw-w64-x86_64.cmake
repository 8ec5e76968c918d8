# Cross-building the Windows program on Linux with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64), in its POSIX threads variant, which has the
# std::mutex that GoogleTest needs. The tests run under Wine when it is
# installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DIAGMIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DIAGMIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DIAGMIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${DIAGMIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DIAGMIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything from the compiler's own libraries is linked in, so the program
# needs nothing on a bare Windows but the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(DIAGMIN_WINE wine)
if(DIAGMIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DIAGMIN_WINE})
endif()
