# Run by cpack after the Windows zip of the 32-bit build (CPACK_POST_BUILD_SCRIPTS): makes
# the NuGet package Zepra.<version>.nupkg beside it with nuget_package.py, and its .sha256.
# What it holds, and why lib/net45: nuget_package.py.
execute_process(
  COMMAND "${CPACK_ZEPRA_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/nuget_package.py"
          ${CPACK_ZEPRA_NUGET_ARGUMENTS} --output "${CPACK_PACKAGE_DIRECTORY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE package ERROR_VARIABLE errors
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the NuGet package was not made:\n${errors}")
endif()
get_filename_component(name "${package}" NAME)
file(SHA256 "${package}" hash)
file(WRITE "${package}.sha256" "${hash}  ${name}\n")
message(STATUS "- NuGet package: ${package} generated.")
