# Every key-file fixture that holds an alphabet line and 100 or more keys, and so could be
# provisioned as a deployment's file, carries the development marker.
#   cmake -DFIXTURES=<dir> -P check_fixtures_marked.cmake
file(GLOB fixtures ${FIXTURES}/*.txt)
set(unmarked "")
foreach(fixture IN LISTS fixtures)
  file(STRINGS ${fixture} keys REGEX "^[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][ \t\r]*$")
  file(STRINGS ${fixture} alphabets REGEX "^[0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][ \t\r]*$")
  file(STRINGS ${fixture} markers REGEX "^# zepra-development-keys[ \t\r]*$")
  list(LENGTH keys key_count)
  if(alphabets AND key_count GREATER_EQUAL 100 AND NOT markers)
    list(APPEND unmarked ${fixture})
  endif()
endforeach()
list(LENGTH fixtures count)
if(unmarked)
  message(FATAL_ERROR "complete key files without the development marker: ${unmarked}")
endif()
message(STATUS "${count} fixtures: every complete key file carries the development marker")
