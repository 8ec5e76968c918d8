# GoogleTest for the tests: the system's build by default, or built here from
# its sources (DIAGMIN_GTEST_SOURCE_DIR) where no build for the target exists,
# as when cross-compiling. Sets DIAGMIN_TESTS off, with a warning, when it is
# missing, so the program itself still builds.
set(DIAGMIN_GTEST_SOURCE_DIR "" CACHE PATH "GoogleTest's sources, to build it here (e.g. /usr/src/googletest)")
if(DIAGMIN_GTEST_SOURCE_DIR)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DIAGMIN_GTEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main)
    if(NOT TARGET GTest::${target})  # newer releases define them
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
  return()
endif()
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  message(WARNING "GoogleTest was not found (Debian: apt-get install libgtest-dev): "
    "building the program without the tests (DIAGMIN_TESTS=OFF)")
  set(DIAGMIN_TESTS OFF)
endif()
