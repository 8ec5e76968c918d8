# utf8proc, for the grapheme clusters of Unicode's text segmentation: where a
# character typed at a pause ends. Linked statically, so that the program
# loads no further shared library at start-up and asks the loader to bind
# none of its symbols. Debian: libutf8proc-dev, which ships libutf8proc.a;
# or, for another architecture, compiled here from Debian's source package
# (DIAGMIN_UTF8PROC_SOURCE_DIR, cmake/toolchains/target-sources), as that
# package builds its static library: utf8proc.c alone.
set(DIAGMIN_UTF8PROC_SOURCE_DIR "" CACHE PATH "utf8proc's sources, to build it here (cmake/toolchains/target-sources)")
if(DIAGMIN_UTF8PROC_SOURCE_DIR)
  if(NOT EXISTS ${DIAGMIN_UTF8PROC_SOURCE_DIR}/utf8proc.c)
    message(FATAL_ERROR "no utf8proc.c in ${DIAGMIN_UTF8PROC_SOURCE_DIR} (cmake/toolchains/target-sources fetches it)")
  endif()
  enable_language(C)
  add_library(utf8proc STATIC ${DIAGMIN_UTF8PROC_SOURCE_DIR}/utf8proc.c)
  set_target_properties(utf8proc PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF COMPILE_WARNING_AS_ERROR OFF)
  # Its warnings are its maintainers' to mend, as in the system's build.
  target_compile_options(utf8proc PRIVATE -w)
  target_include_directories(utf8proc SYSTEM PUBLIC ${DIAGMIN_UTF8PROC_SOURCE_DIR})
  target_compile_definitions(utf8proc PUBLIC UTF8PROC_STATIC)
  return()
endif()
find_path(UTF8PROC_INCLUDE_DIR utf8proc.h)
find_library(UTF8PROC_LIBRARY NAMES libutf8proc.a)
if(NOT UTF8PROC_INCLUDE_DIR OR NOT UTF8PROC_LIBRARY)
  message(FATAL_ERROR "utf8proc's header or static library not found (Debian: apt-get install libutf8proc-dev)")
endif()
add_library(utf8proc STATIC IMPORTED)
set_target_properties(utf8proc PROPERTIES
  IMPORTED_LOCATION ${UTF8PROC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${UTF8PROC_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)
