# The Windows program (DIAGMIN_WINDOWS_PROGRAM, made by the windows preset)
# run under Wine by the same test drivers as the Linux program: the batch
# table, byte for byte and with exit codes, what Wine's console can show at
# a pseudo-terminal, and a control event in batch.
find_program(DIAGMIN_WINE wine REQUIRED)
find_program(DIAGMIN_WINESERVER wineserver REQUIRED)
include(wine/fixture.cmake)
set(DIAGMIN_WINEPREFIX ${CMAKE_CURRENT_BINARY_DIR}/wine)
diagmin_wine_fixture(${DIAGMIN_WINEPREFIX})

# The test drivers start the program through this, with Wine's environment.
diagmin_wine_environment(${DIAGMIN_WINEPREFIX} wine_environment)
list(JOIN wine_environment " " wine_exports)
set(under_wine ${CMAKE_CURRENT_BINARY_DIR}/under_wine)
file(CONFIGURE OUTPUT ${under_wine}.in CONTENT "#!/bin/sh\nexport ${wine_exports}\nexec '${DIAGMIN_WINE}' \"$@\"\n")
file(COPY_FILE ${under_wine}.in ${under_wine})
file(CHMOD ${under_wine} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
     WORLD_EXECUTE)

add_library(wine_test_support STATIC support/child.cpp support/batch.cpp support/terminal.cpp
                                     support/process_group.cpp support/time_bound.cpp)
target_include_directories(wine_test_support PUBLIC .)
target_link_libraries(wine_test_support PUBLIC GTest::gtest util)
target_compile_definitions(wine_test_support PRIVATE DIAGMIN_PATH="${DIAGMIN_WINDOWS_PROGRAM}"
                                                     "DIAGMIN_EMULATOR=\"${under_wine}\",")

# The suites' cases that `filter` names (all by default): those about
# signals and job control ask what only a POSIX system has.
function(diagmin_wine_test name source filter)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE wine_test_support GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX Wine. TEST_FILTER ${filter} DISCOVERY_TIMEOUT 60
                       PROPERTIES FIXTURES_REQUIRED wine LABELS wine)
endfunction()

diagmin_wine_test(wine_batch_tests batch_test.cpp *)
diagmin_wine_test(wine_lost_output_tests fault_test.cpp */LostOutput.*:*/HostileInput.*)
diagmin_wine_test(wine_rest_of_input_tests rest_of_input_test.cpp */RestOfInput.*)
# Its cases that preload a library into the program are not among those run.
target_compile_definitions(wine_rest_of_input_tests PRIVATE FAULT_INJECTION_PATH="")
diagmin_wine_test(wine_terminal_tests wine_terminal_test.cpp *)
diagmin_wine_test(wine_ending_tests wine_ending_test.cpp *)
