# The Windows package: a ZIP to unpack anywhere, holding the program, the
# README and the licences (cpack in the build folder).
install(TARGETS diagmin RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()
# utf8proc is linked in, and its licence asks for its notice with every copy.
install(FILES ${DIAGMIN_UTF8PROC_SOURCE_DIR}/LICENSE.md DESTINATION . RENAME LICENSE-utf8proc.md)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME diagmin)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
