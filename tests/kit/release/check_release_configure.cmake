# Configures the release preset in a folder of its own and requires it to refuse, or to
# accept, the track key file of one case (CASE):
#   no_key_file          none named: refused, asking for the deployment's file
#   development_file     the repository's development key file: refused
#   development_values   its alphabet and keys without the marker line: refused
#   development_key      made-up keys but one of the development keys among them: refused
#   deployment_file      made-up keys: accepted, a build without tests or devkeys
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<folder> -DCASE=<case> -P check_release_configure.cmake
# Configure only: nothing is built. Every key file is made here with made-up values.
cmake_policy(VERSION 3.25)
set(tree ${WORK_DIR}/${CASE})
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree})
set(repository_keys ${SOURCE_DIR}/cardcrypt/keys/development-track-keys.txt)
file(STRINGS ${repository_keys} development_lines REGEX "^[0-9A-F]+$")
list(GET development_lines 7 development_key)

# A well-formed file of made-up values; with pasted_key, that key at index 42.
function(write_made_up_keys file pasted_key)
  set(body "# made up for this test\nQ3W7E1R9T5Y2U8I4O6P0ASDFGHJKLZXCVBNM\n")
  foreach(index RANGE 99)
    string(SHA256 digest "made-up key ${index}")
    string(SUBSTRING "${digest}" 0 16 key)
    string(TOUPPER "${key}" key)
    if(index EQUAL 42 AND NOT pasted_key STREQUAL "")
      set(key ${pasted_key})
    endif()
    string(APPEND body "${key}\n")
  endforeach()
  file(WRITE ${file} "${body}")
endfunction()

set(key_option "")
if(CASE STREQUAL "no_key_file")
  set(expect "a release build needs the deployment's track key file")
elseif(CASE STREQUAL "development_file")
  set(key_option -DZEPRA_TRACK_KEYS=${repository_keys})
  set(expect "it is marked as the development key file")
elseif(CASE STREQUAL "development_values")
  file(STRINGS ${repository_keys} lines)
  list(FILTER lines EXCLUDE REGEX "^#")
  list(JOIN lines "\n" content)
  file(WRITE ${tree}-keys.txt "${content}\n")
  set(key_option -DZEPRA_TRACK_KEYS=${tree}-keys.txt)
  set(expect "its alphabet is the development key file's")
elseif(CASE STREQUAL "development_key")
  write_made_up_keys(${tree}-keys.txt ${development_key})
  set(key_option -DZEPRA_TRACK_KEYS=${tree}-keys.txt)
  set(expect "its key 42 is one of the development key file's keys")
elseif(CASE STREQUAL "deployment_file")
  write_made_up_keys(${tree}-keys.txt "")
  set(key_option -DZEPRA_TRACK_KEYS=${tree}-keys.txt)
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

# The preset reads ZEPRA_TRACK_KEYS from the environment: this machine's must not count.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=ZEPRA_TRACK_KEYS
          ${CMAKE_COMMAND} --preset release -B ${tree} ${key_option}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  TIMEOUT 120)
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")  # messages wrap long lines
if(CASE STREQUAL "deployment_file")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the release preset refused made-up keys:\n${output}")
  endif()
  file(STRINGS ${tree}/CMakeCache.txt devkeys REGEX "^ZEPRA_USES_DEVELOPMENT_KEYS:")
  file(READ ${tree}/build.ninja ninja)
  string(FIND "${ninja}" "gtest" gtest_at)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${tree} -N
                  OUTPUT_VARIABLE listed RESULT_VARIABLE listed_result)
  if(NOT devkeys STREQUAL "ZEPRA_USES_DEVELOPMENT_KEYS:INTERNAL=OFF")
    message(FATAL_ERROR "made-up keys taken for the development keys: ${devkeys}")
  elseif(NOT gtest_at EQUAL -1 OR NOT listed MATCHES "Total Tests: 0")
    message(FATAL_ERROR "the release build has test code in it:\n${listed}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "the release preset accepted the case ${CASE}:\n${output}")
  elseif(NOT flat MATCHES "${expect}")
    message(FATAL_ERROR "the refusal does not say: ${expect}\n${output}")
  endif()
endif()
file(REMOVE_RECURSE ${tree} ${tree}-keys.txt)
