# The Windows package: a ZIP to unpack anywhere, holding the program, the
# README, the Windows page it points to (where its link finds it) and the
# licences (cpack in the build folder).
install(TARGETS diagmin RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
install(FILES docs/windows.md DESTINATION docs)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()
# utf8proc is linked in, and its licence asks for its notice with every copy;
# so are MinGW-w64's start-up code and winpthreads, whose notices Debian's
# package of them gathers.
install(FILES ${DIAGMIN_UTF8PROC_SOURCE_DIR}/LICENSE.md DESTINATION . RENAME LICENSE-utf8proc.md)
set(DIAGMIN_MINGW_NOTICES /usr/share/doc/mingw-w64-x86-64-dev/copyright)
if(EXISTS ${DIAGMIN_MINGW_NOTICES})
  install(FILES ${DIAGMIN_MINGW_NOTICES} DESTINATION . RENAME LICENSE-mingw-w64.txt)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME diagmin)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
