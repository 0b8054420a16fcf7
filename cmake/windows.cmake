# The Windows build's own pieces (mingw-w64, cmake/windows-x86_64.cmake), included by the
# top-level CMakeLists.txt when WIN32.
enable_language(RC)

# Windows 10's API, the wide (W) forms behind the generic names, and no min/max macros.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The application manifest every program carries (brx_windows_program): UTF-8 as the process's
# code page, so that arguments, the environment and file names reach the narrow APIs whole.
add_library(brx_manifest OBJECT ${CMAKE_CURRENT_LIST_DIR}/windows/brx.rc)
# windres takes none of the compilers' options that the directory gives every target.
set_property(TARGET brx_manifest PROPERTY COMPILE_OPTIONS "")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/windows/brx.rc APPEND PROPERTY
             OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/windows/brx.manifest)
function(brx_windows_program target)
  target_link_libraries(${target} PRIVATE brx_manifest)
endfunction()

# Tests run under wine (the emulator, cmake/windows/wine-run). Each test requires the fixture
# brx_wine that this adds: one persistent wine server for the whole run, its service processes
# started with none of a test's streams, and stopped at the end.
function(brx_wine_fixture)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  add_test(NAME brx_wine_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
  add_test(NAME brx_wine_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
  set_tests_properties(brx_wine_start PROPERTIES FIXTURES_SETUP brx_wine)
  set_tests_properties(brx_wine_stop PROPERTIES FIXTURES_CLEANUP brx_wine)
endfunction()

# The checks of a program as it ships, under wine: it needs no DLL but Windows' own (those of
# the wine prefix's system folder), and it starts and answers --version.
function(brx_windows_program_tests target version_regex)
  if(NOT BRX_WINE_PREFIX)
    return()
  endif()
  add_test(NAME ${target}_windows_dlls_only
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
                   -DSYSTEM_DIR=${BRX_WINE_PREFIX}/drive_c/windows/system32
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/check-dlls.cmake)
  add_test(NAME ${target}_runs COMMAND ${target} --version)
  set_tests_properties(${target}_windows_dlls_only ${target}_runs PROPERTIES FIXTURES_REQUIRED brx_wine)
  set_tests_properties(${target}_runs PROPERTIES PASS_REGULAR_EXPRESSION "${version_regex}")
endfunction()
