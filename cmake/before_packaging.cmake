# Run by cpack before it builds each package.

# Without dpkg-shlibdeps (dpkg-dev) CPack only warns and makes a Debian package
# with no Depends field, which installs where it cannot run.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DIAGMIN_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DIAGMIN_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian: apt-get install dpkg-dev): "
      "the package's Depends field cannot be made")
  endif()
endif()

# Every file in the packages is dated with the latest commit's date (or,
# outside a git checkout, the changelog's modification time) unless
# SOURCE_DATE_EPOCH is already set, so two package builds of one commit are
# byte for byte the same.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
find_program(DIAGMIN_GIT git)
if(DIAGMIN_GIT)
  execute_process(COMMAND ${DIAGMIN_GIT} -C ${CPACK_DIAGMIN_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
endif()
if(NOT DIAGMIN_GIT OR failed OR NOT epoch)
  file(TIMESTAMP ${CPACK_DIAGMIN_SOURCE_DIR}/packaging/changelog epoch "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
