# Runs the track key file check on KEY_FILE and requires OUTCOME (refused or accepted)
# with output matching EXPECT, and not matching REJECT when given. BUILD_TYPE and ALLOW
# check it as a build of that type would (ALLOW: ZEPRA_ALLOW_DEVELOPMENT_KEYS). With
# WITHOUT_MARKER, the check runs on a copy of KEY_FILE without its development marker,
# made in the working directory: a deployment's file, which the repository never holds.
# The copy is named after the test (NAME), as tests run in parallel in one folder.
#   cmake -DKEYS_MODULE=<ZepraTrackKeys.cmake> -DKEY_FILE=<file> -DOUTCOME=refused
#         -DEXPECT=<regex> [-DREJECT=<regex>] [-DBUILD_TYPE=Release] [-DALLOW=ON]
#         [-DWITHOUT_MARKER=ON -DNAME=<test name>] -P check_key_file.cmake
if(WITHOUT_MARKER)
  file(STRINGS ${KEY_FILE} lines)
  list(FILTER lines EXCLUDE REGEX "^# zepra-development-keys")
  list(JOIN lines "\n" content)
  set(KEY_FILE ${CMAKE_CURRENT_BINARY_DIR}/unmarked-${NAME}.txt)
  file(WRITE ${KEY_FILE} "${content}\n")
endif()
set(build_options "")
if(DEFINED BUILD_TYPE)
  list(APPEND build_options -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
if(DEFINED ALLOW)
  list(APPEND build_options -DZEPRA_ALLOW_DEVELOPMENT_KEYS=${ALLOW})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -DZEPRA_TRACK_KEYS=${KEY_FILE} ${build_options} -P ${KEYS_MODULE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(WITHOUT_MARKER)
  file(REMOVE ${KEY_FILE})
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")  # messages wrap long lines
message(STATUS "${flat}")
if(OUTCOME STREQUAL "refused" AND result EQUAL 0)
  message(FATAL_ERROR "the check accepted ${KEY_FILE}")
elseif(OUTCOME STREQUAL "accepted" AND NOT result EQUAL 0)
  message(FATAL_ERROR "the check refused ${KEY_FILE}")
endif()
if(NOT flat MATCHES "${EXPECT}")
  message(FATAL_ERROR "the output does not match: ${EXPECT}")
endif()
if(DEFINED REJECT AND flat MATCHES "${REJECT}")
  message(FATAL_ERROR "the output matches: ${REJECT}")
endif()
