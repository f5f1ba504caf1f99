# zx_add_unit_test(NAME SOURCES... LIBS...): one GoogleTest executable, one
# ctest entry. Windows builds run it under wine64 through the cross-compiling
# emulator (cmake/wine-run), each run in a fresh Wine prefix.
function(zx_add_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  zx_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "unit;${ARG_LABELS}"
    ENVIRONMENT "ZX_WINE_ROOT=${CMAKE_BINARY_DIR}/wine;ZX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
    TIMEOUT 300)
endfunction()

# Folder of the native build that holds the host tools (zxbuild, the
# end-to-end driver) for the Windows builds.
set(ZX_HOST_BUILD "" CACHE PATH "Native build folder with the host tools")
