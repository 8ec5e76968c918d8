# Installation and packages: a Debian package and a tarball (cpack in the build
# folder). The package carries what Debian expects of one: the man page and the
# changelog gzipped without timestamps, a machine-readable copyright file, and
# a binary without the sections a stripped package binary never needs.
include(GNUInstallDirs)

# gzip -n leaves the name and time out of the header, so the bytes depend on the
# content alone.
function(diagmin_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
diagmin_gzip(${PROJECT_SOURCE_DIR}/docs/diagmin.1 ${PROJECT_BINARY_DIR}/diagmin.1.gz)
diagmin_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(diagmin_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/diagmin.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

install(TARGETS diagmin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/diagmin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A stripped install (cpack, cmake --install --strip) also drops the compiler's
# identification and the empty .note section.
string(CONFIGURE [[
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note
      "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/diagmin" COMMAND_ERROR_IS_FATAL ANY)
  endif()
]] drop_unneeded_sections @ONLY)
install(CODE "${drop_unneeded_sections}")

set(DIAGMIN_MAINTAINER "diagmin developers <diagmin@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME diagmin)
set(CPACK_PACKAGE_CONTACT "${DIAGMIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wraps nothing itself: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
diagmin reads the sixteen elements of a 4x4 matrix of 16-bit integers from
standard input and, after each one, shows the smallest value on the main
diagonal and waits for a key at the terminal.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the binary, by dpkg-shlibdeps
set(CPACK_STRIP_FILES ON)
# Reproducible packages: every time stamp in them is the latest commit's date.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/before_packaging.cmake)
set(CPACK_DIAGMIN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
