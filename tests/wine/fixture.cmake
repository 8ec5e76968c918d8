# Wine for a test run: a prefix of the build's own in `prefix`, so nothing
# depends on the user's ~/.wine, and one wineserver kept up from the first
# test to the last (the fixture `wine`).
function(diagmin_wine_fixture prefix)
  set(script ${PROJECT_SOURCE_DIR}/tests/wine/wine_server.sh)
  add_test(NAME Wine.Start COMMAND sh ${script} start ${prefix})
  add_test(NAME Wine.Stop COMMAND sh ${script} stop ${prefix})
  set_tests_properties(Wine.Start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(Wine.Stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()

# The environment a Windows program runs in under Wine, quiet and without
# offers to install .NET or a browser engine.
function(diagmin_wine_environment prefix out)
  set(${out} WINEPREFIX=${prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= PARENT_SCOPE)
endfunction()
