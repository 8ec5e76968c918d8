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
# set from outside is replaced, not redefined. The plain C program that the
# benchmarks compare with ignores scanf's result, which the fortified
# declarations turn into a warning: it keeps the plain ones.
add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

# Shadow stack and indirect-branch tracking on x86, their counterparts on Arm
# (each compiler only ignores, with a warning, the other's).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(control_flow_flag -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(control_flow_flag -mbranch-protection=standard)
endif()
if(control_flow_flag)
  check_cxx_compiler_flag(${control_flow_flag} DIAGMIN_HAS_CONTROL_FLOW_PROTECTION)
  if(DIAGMIN_HAS_CONTROL_FLOW_PROTECTION)
    add_compile_options(${control_flow_flag})
  endif()
endif()

add_link_options(LINKER:-z,relro,-z,now LINKER:-z,noexecstack)
