# Hardening for everything built here, as Debian builds its packages: the stack
# protector, fortified C library calls, control-flow protection where the
# target has it, and a position-independent executable whose relocations are
# all resolved at start and then made read-only (full RELRO with BIND_NOW).
option(DIAGMIN_HARDENING "Build with the stack protector, fortification, CET, full RELRO and PIE" ON)
if(NOT DIAGMIN_HARDENING)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
# Fortification needs the optimiser: at -O0 the C library only warns. Any level
# set from outside is replaced, not redefined.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

# Shadow stack and indirect-branch tracking on x86, their counterparts on Arm.
foreach(flag -fcf-protection -mbranch-protection=standard)
  string(MAKE_C_IDENTIFIER "DIAGMIN_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    add_compile_options(${flag})
  endif()
endforeach()

add_link_options(LINKER:-z,relro,-z,now LINKER:-z,noexecstack)
