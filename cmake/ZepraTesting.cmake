# Test helpers: GoogleTest built from source with the project's own flags, so the same
# test sources run natively, under the sanitizers and as Windows executables under Wine.
set(ZEPRA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${ZEPRA_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found at ${ZEPRA_GTEST_SOURCE_DIR}: "
                      "run scripts/setup or set ZEPRA_GTEST_SOURCE_DIR")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
if(WIN32)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
# GoogleTest's own warnings are its authors' matter: not errors of this build.
set(zepra_warning_as_error ${CMAKE_COMPILE_WARNING_AS_ERROR})
set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
add_subdirectory(${ZEPRA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set(CMAKE_COMPILE_WARNING_AS_ERROR ${zepra_warning_as_error})
include(GoogleTest)

# Test code is built for a quick build, not for speed: it is unoptimized (the library it
# tests keeps its own flags), and every test target reuses one precompiled GoogleTest
# header. Most of a test build is spent on test sources, and most of each test source's
# time on optimizing and on parsing GoogleTest's headers.
add_library(zepra_gtest_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/gtest_pch.cpp)
# The same definitions as the tests (the tools' Windows version among them), or the
# compiler would not take the header.
target_link_libraries(zepra_gtest_pch PRIVATE zepra_static zepra_tools_common GTest::gmock GTest::gtest)
target_compile_options(zepra_gtest_pch PRIVATE -O0)
target_precompile_headers(zepra_gtest_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)

function(zepra_test_code target)
  target_compile_options(${target} PRIVATE -O0)
  target_precompile_headers(${target} REUSE_FROM zepra_gtest_pch)
endfunction()

# zepra_add_gtest(<name> SOURCES <files...> [LIBRARIES <targets...>])
# One test executable. Natively each test case is its own CTest test; under Wine the
# executable is one CTest test (a Wine start costs seconds).
function(zepra_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zepra_static zepra_test_support GTest::gmock
                                        GTest::gtest_main ${ARG_LIBRARIES})
  zepra_set_warnings(${name})
  zepra_test_code(${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# zepra_link_loaded_library(<test target>): the test loads the built library at run time
# (tests/support/loaded_library.h): ZEPRA.dll beside it under Wine, libzepra.so by path.
function(zepra_link_loaded_library target)
  add_dependencies(${target} zepra)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE ZEPRA_LIBRARY_FILE="ZEPRA.dll")
  else()
    target_compile_definitions(${target} PRIVATE ZEPRA_LIBRARY_FILE="$<TARGET_FILE:zepra>")
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# zepra_add_program_test(<test> PROGRAM <program> DEFINE <macro> SOURCES <files...>): a test
# that runs <program> (an application of the shipped library, built from <program>.cpp in
# the same folder) beside it: natively by its path in the definition <macro>; on Windows
# from the test's own folder through tests/tools/windows_process.h.
function(zepra_add_program_test name)
  cmake_parse_arguments(ARG "" "PROGRAM;DEFINE" "SOURCES" ${ARGN})
  add_executable(${ARG_PROGRAM} ${ARG_PROGRAM}.cpp)
  target_include_directories(${ARG_PROGRAM} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  zepra_link_shipped_library(${ARG_PROGRAM})
  zepra_set_warnings(${ARG_PROGRAM})
  zepra_add_gtest(${name} SOURCES ${ARG_SOURCES})
  add_dependencies(${name} ${ARG_PROGRAM})
  if(WIN32)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/windows_process.cpp)
  else()
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINE}="$<TARGET_FILE:${ARG_PROGRAM}>")
  endif()
endfunction()
