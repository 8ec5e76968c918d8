# The tests of the Windows program, built with it and run under Wine: the
# unit tests of the reading, which needs no system, and those of the
# console's key events.
include(GoogleTest)

find_program(DIAGMIN_WINE wine)
find_program(DIAGMIN_WINESERVER wineserver)
if(NOT DIAGMIN_WINE OR NOT DIAGMIN_WINESERVER)
  message(WARNING "Wine not found (Debian: apt-get install wine): the Windows tests are built, not run")
endif()
include(wine/fixture.cmake)
set(DIAGMIN_WINEPREFIX ${PROJECT_BINARY_DIR}/wine)
diagmin_wine_environment(${DIAGMIN_WINEPREFIX} wine_environment)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${wine_environment} sh ${CMAKE_CURRENT_SOURCE_DIR}/wine/run.sh ${DIAGMIN_WINE})

add_executable(unit_tests read_number_test.cpp key_event_test.cpp)
target_link_libraries(unit_tests PRIVATE diagmin_console GTest::gtest_main)
target_include_directories(unit_tests PRIVATE .)
# GCC 12 at -O3 warns of an overlap inside std::string's operator+ that cannot
# happen (GCC bug 105329), in the names of parameterized cases.
target_compile_options(unit_tests PRIVATE -Wno-restrict)
if(DIAGMIN_WINE AND DIAGMIN_WINESERVER)
  gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES FIXTURES_REQUIRED wine)
  diagmin_wine_fixture(${DIAGMIN_WINEPREFIX})
endif()
