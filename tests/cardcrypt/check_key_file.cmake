# Runs the track key file check on KEY_FILE and requires OUTCOME (refused or accepted)
# with output matching EXPECT, and not matching REJECT when given.
#   cmake -DKEYS_MODULE=<ZepraTrackKeys.cmake> -DKEY_FILE=<file> -DOUTCOME=refused
#         -DEXPECT=<regex> [-DREJECT=<regex>] -P check_key_file.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -DZEPRA_TRACK_KEYS=${KEY_FILE} -P ${KEYS_MODULE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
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
