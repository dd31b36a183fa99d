# The files of the 64-bit build tree (ZEPRA_X64_BUILD_DIR) that the 32-bit build's Windows
# packages carry, and the install-time check that they are all there. Included by
# ZepraInstall at configure time and by the install script; a test runs the check alone.

# <file in the x64 tree>|<destination in the package>|<install component>
set(ZEPRA_X64_PARTS
  "bin/ZEPRA.dll|bin/x64|runtime"
  "bin/ZEPRA.dll.debug|bin/x64|symbols"
  "lib/ZEPRA.lib|lib/x64|development"
  "lib/libzepra.dll.a|lib/x64|development"
  "bin/zepra.exe|bin/x64|tools"          # the zepra command beside the x64 DLL it loads
  "bin/zepra-host.exe|bin/x64|tools")

# Stops the install, naming what is missing, unless every part is in ZEPRA_X64_BUILD_DIR:
# a release zip without its 64-bit half would otherwise go out without a word.
function(zepra_require_x64_parts)
  set(missing "")
  foreach(part IN LISTS ZEPRA_X64_PARTS)
    string(REPLACE "|" ";" part "${part}")
    list(GET part 0 file)
    if(NOT EXISTS "${ZEPRA_X64_BUILD_DIR}/${file}")
      string(APPEND missing "\n  ${ZEPRA_X64_BUILD_DIR}/${file}")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "The Windows packages carry the 64-bit build too, and its tree lacks:"
      "${missing}\nBuild it first (cmake --workflow --preset cross64), or configure this "
      "build with -DZEPRA_X64_BUILD_DIR= (empty) for a 32-bit-only package.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)  # cmake -P: the check alone
  zepra_require_x64_parts()
endif()
