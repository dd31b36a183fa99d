# Card-track key provisioning: checks a track key file and turns it into constant data.
#
# In the build:  zepra_generate_track_key_table(<key file> <generated .cpp>)
# As a script:   cmake -DZEPRA_TRACK_KEYS=<key file> [-DCMAKE_BUILD_TYPE=<type>
#                [-DZEPRA_ALLOW_DEVELOPMENT_KEYS=ON]] -P cmake/ZepraTrackKeys.cmake
#                only checks the file, and with a build type whether a build of that type
#                may use it (the tests of the check run it this way).
#
# The file: lines starting with "#" are comments, empty lines are skipped; the first other
# line is the scramble alphabet (the ten digits and 26 capital letters, each once); then
# exactly 100 lines of 16 upper-case hex digits, key index 0 first. Trailing spaces and CR
# are ignored. Any other content stops the configure with a message naming the line.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.25)
else()
  option(ZEPRA_ALLOW_DEVELOPMENT_KEYS
         "Let a build that can ship use the development track key file (test builds only)" OFF)
endif()

set(ZEPRA_TRACK_KEY_COUNT 100)
set(ZEPRA_TRACK_KEY_DIGITS 16)
set(ZEPRA_ALPHABET_SYMBOLS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")
# A comment line that marks a key file as known to everyone: builds using it warn.
set(ZEPRA_DEVELOPMENT_KEYS_MARKER "# zepra-development-keys")
# The repository's development key file: a release build refuses its values, however the
# file that carries them is named or marked.
set(ZEPRA_DEVELOPMENT_KEY_FILE ${CMAKE_CURRENT_LIST_DIR}/../cardcrypt/keys/development-track-keys.txt)

# The first character of text that is not in allowed; empty when there is none.
function(_zepra_first_character_outside text allowed result_var)
  string(LENGTH "${text}" length)
  set(found "")
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${text}" ${i} 1 character)
      string(FIND "${allowed}" "${character}" where)
      if(where EQUAL -1)
        set(found "${character}")
        break()
      endif()
    endforeach()
  endif()
  set(${result_var} "${found}" PARENT_SCOPE)
endfunction()

function(_zepra_check_alphabet file line_number alphabet)
  set(where "Track key file ${file}, line ${line_number}")
  _zepra_first_character_outside("${alphabet}" "${ZEPRA_ALPHABET_SYMBOLS}" stray)
  if(NOT stray STREQUAL "")
    message(FATAL_ERROR "${where}: the alphabet holds '${stray}', which is not a digit or "
                        "a capital letter")
  endif()
  string(LENGTH "${alphabet}" length)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${alphabet}" ${i} 1 symbol)
      string(FIND "${alphabet}" "${symbol}" first)
      if(NOT first EQUAL i)
        message(FATAL_ERROR "${where}: the alphabet holds '${symbol}' twice")
      endif()
    endforeach()
  endif()
  if(NOT length EQUAL 36)
    message(FATAL_ERROR "${where}: the alphabet has ${length} symbols, expected the 36 "
                        "digits and capital letters once each")
  endif()
endfunction()

function(_zepra_check_key file line_number index key)
  set(where "Track key file ${file}, line ${line_number} (key ${index})")
  _zepra_first_character_outside("${key}" "0123456789ABCDEF" stray)
  if(NOT stray STREQUAL "")
    message(FATAL_ERROR "${where}: '${stray}' is not an upper-case hex digit")
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL ZEPRA_TRACK_KEY_DIGITS)
    message(FATAL_ERROR "${where}: ${length} hex digits, expected ${ZEPRA_TRACK_KEY_DIGITS}")
  endif()
endfunction()

# zepra_read_track_keys(<file> <alphabet var> <keys var> <development var>)
# Checks the file and gives its alphabet, its 100 keys as a list, and whether it carries
# the development marker.
function(zepra_read_track_keys file alphabet_var keys_var development_var)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "Track key file ${file}: there is no such file")
  endif()
  file(READ "${file}" content)
  set(line_number 0)
  set(alphabet "")
  set(have_alphabet FALSE)
  set(keys "")
  set(key_count 0)
  set(development FALSE)
  # Line by line with string(FIND) rather than as a CMake list, which would split at ";"
  # and treat brackets specially.
  while(NOT content STREQUAL "")
    string(FIND "${content}" "\n" newline)
    if(newline EQUAL -1)
      set(line "${content}")
      set(content "")
    else()
      string(SUBSTRING "${content}" 0 ${newline} line)
      math(EXPR next "${newline} + 1")
      string(SUBSTRING "${content}" ${next} -1 content)
    endif()
    math(EXPR line_number "${line_number} + 1")
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")

    if(line STREQUAL ZEPRA_DEVELOPMENT_KEYS_MARKER)
      set(development TRUE)
    elseif(line STREQUAL "" OR line MATCHES "^#")
      # comment or empty line
    elseif(NOT have_alphabet)
      _zepra_check_alphabet("${file}" ${line_number} "${line}")
      set(alphabet "${line}")
      set(have_alphabet TRUE)
    elseif(key_count EQUAL ZEPRA_TRACK_KEY_COUNT)
      message(FATAL_ERROR "Track key file ${file}, line ${line_number}: more than "
                          "${ZEPRA_TRACK_KEY_COUNT} keys, expected index 0 to 99 only")
    else()
      _zepra_check_key("${file}" ${line_number} ${key_count} "${line}")
      list(APPEND keys "${line}")
      math(EXPR key_count "${key_count} + 1")
    endif()
  endwhile()

  if(NOT have_alphabet)
    message(FATAL_ERROR "Track key file ${file}, line ${line_number}: the file ends "
                        "without the alphabet line")
  endif()
  if(NOT key_count EQUAL ZEPRA_TRACK_KEY_COUNT)
    message(FATAL_ERROR "Track key file ${file}, line ${line_number}: the file ends after "
                        "${key_count} keys, expected ${ZEPRA_TRACK_KEY_COUNT}")
  endif()
  set(${alphabet_var} "${alphabet}" PARENT_SCOPE)
  set(${keys_var} "${keys}" PARENT_SCOPE)
  set(${development_var} ${development} PARENT_SCOPE)
endfunction()

function(_zepra_warn_development_keys file)
  message(WARNING
    "ZEPRA: THIS BUILD USES THE DEVELOPMENT TRACK KEY FILE ${file}.\n"
    "Its keys are public: texts scrambled by cryptCard are not protected. Never ship this "
    "build; provision the deployment's own key file with -DZEPRA_TRACK_KEYS=<file>.")
endfunction()

# A build that can ship (any build type but Debug: packages are made from these) refuses
# the development key file unless ZEPRA_ALLOW_DEVELOPMENT_KEYS is ON, as the test presets
# set it. Debug builds only warn: they are never packaged for the field, and if they are,
# the package names still say "devkeys".
function(_zepra_refuse_development_keys_in_shipping_builds file)
  if(ZEPRA_ALLOW_DEVELOPMENT_KEYS OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  message(FATAL_ERROR
    "ZEPRA: the track key file ${file} is the development key file, and this is a "
    "${CMAKE_BUILD_TYPE} build, whose packages could ship.\n"
    "Provision the deployment's key file with -DZEPRA_TRACK_KEYS=<file> (see the "
    "integration guide), or, for a test build, say so with -DZEPRA_ALLOW_DEVELOPMENT_KEYS=ON.")
endfunction()

# A release build (ZEPRA_RELEASE_BUILD) ships the deployment's keys only: it refuses a file
# with the development marker, and one that repeats the development file's alphabet or any
# of its keys (a copy with the marker taken out, or a key pasted in). The message names the
# line's role, never a key.
function(_zepra_refuse_development_keys_in_release file alphabet keys development)
  set(why "")
  if(development)
    set(why "it is marked as the development key file")
  else()
    zepra_read_track_keys("${ZEPRA_DEVELOPMENT_KEY_FILE}" known_alphabet known_keys unused)
    if(alphabet STREQUAL known_alphabet)
      set(why "its alphabet is the development key file's")
    endif()
    set(index 0)
    foreach(key IN LISTS keys)
      if(why STREQUAL "" AND key IN_LIST known_keys)
        set(why "its key ${index} is one of the development key file's keys")
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  endif()
  if(NOT why STREQUAL "")
    message(FATAL_ERROR
      "ZEPRA: a release build refuses the track key file ${file}: ${why}, and the "
      "development keys are public.\n"
      "Name the deployment's own key file with -DZEPRA_TRACK_KEYS=<file> (see \"Track-"
      "scrambling keys\" in the integration guide).")
  endif()
endfunction()

# zepra_generate_track_key_table(<key file> <output .cpp>)
# Writes the key table and the alphabet as constant data; the file is rewritten only when
# its content changes, so an unchanged key file rebuilds nothing. Sets the cache variable
# ZEPRA_USES_DEVELOPMENT_KEYS (ON or OFF) for the rest of the build: the package names and
# the programs' version texts say it.
function(zepra_generate_track_key_table file output)
  zepra_read_track_keys("${file}" alphabet keys development)
  if(ZEPRA_RELEASE_BUILD)
    _zepra_refuse_development_keys_in_release("${file}" "${alphabet}" "${keys}" ${development})
  endif()
  if(development)
    _zepra_warn_development_keys("${file}")
    _zepra_refuse_development_keys_in_shipping_builds("${file}")
    set(ZEPRA_USES_DEVELOPMENT_KEYS ON CACHE INTERNAL "The track keys are the development keys")
  else()
    set(ZEPRA_USES_DEVELOPMENT_KEYS OFF CACHE INTERNAL "The track keys are the development keys")
  endif()
  set(body "// Generated at configure time from the track key file named by ZEPRA_TRACK_KEYS.\n")
  string(APPEND body "// Holds the deployment's secret keys: never edit, copy or commit it.\n")
  string(APPEND body "#include \"cardcrypt/track_keys.h\"\n\n")
  string(APPEND body "namespace zepra::cardcrypt {\n\n")
  string(APPEND body "const std::array<std::string_view, kTrackKeyCount> TrackKeyTable = {\n")
  foreach(key IN LISTS keys)
    string(APPEND body "    \"${key}\",\n")
  endforeach()
  string(APPEND body "};\n\n")
  string(APPEND body "const std::string_view ScrambleAlphabet = \"${alphabet}\";\n\n")
  string(APPEND body "}  // namespace zepra::cardcrypt\n")
  file(WRITE "${output}.new" "${body}")
  configure_file("${output}.new" "${output}" COPYONLY)
  file(REMOVE "${output}.new")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED ZEPRA_TRACK_KEYS)
    message(FATAL_ERROR "usage: cmake -DZEPRA_TRACK_KEYS=<key file> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  zepra_read_track_keys("${ZEPRA_TRACK_KEYS}" alphabet keys development)
  if(development)
    _zepra_warn_development_keys("${ZEPRA_TRACK_KEYS}")
    if(DEFINED CMAKE_BUILD_TYPE)  # -DCMAKE_BUILD_TYPE=Release: as a build of that type
      _zepra_refuse_development_keys_in_shipping_builds("${ZEPRA_TRACK_KEYS}")
    endif()
  endif()
  list(LENGTH keys key_count)
  message(STATUS "Track key file ${ZEPRA_TRACK_KEYS}: alphabet and ${key_count} keys are well formed")
endif()
