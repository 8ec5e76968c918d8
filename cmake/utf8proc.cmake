# utf8proc, for the grapheme clusters of Unicode's text segmentation: where a
# character typed at a pause ends. Linked statically, so that the program
# loads no further shared library at start-up and asks the loader to bind
# none of its symbols. Debian: libutf8proc-dev (libutf8proc-dev:ARCH for a
# cross build), which ships libutf8proc.a.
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
