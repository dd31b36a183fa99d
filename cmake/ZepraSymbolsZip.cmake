# Run by cpack after the Windows zip (CPACK_POST_BUILD_SCRIPTS): makes the symbols zip
# beside it from the install component "symbols" (bin/x86/ZEPRA.dll.debug and, when the
# 64-bit tree was built, bin/x64/ZEPRA.dll.debug), with its own SHA256SUMS and a .sha256.
set(ZEPRA_CHECKSUMS_FUNCTION_ONLY ON)
include(${CMAKE_CURRENT_LIST_DIR}/ZepraPackageChecksums.cmake)

set(name "${CPACK_ZEPRA_SYMBOLS_FILE_NAME}")
set(stage "${CPACK_TOPLEVEL_DIRECTORY}/symbols")
file(REMOVE_RECURSE "${stage}")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install "${CPACK_ZEPRA_BUILD_DIR}" --component symbols
          --prefix "${stage}/${name}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the symbols component did not install")
endif()
file(COPY "${CPACK_RESOURCE_FILE_LICENSE}" DESTINATION "${stage}/${name}")
zepra_write_sha256sums("${stage}/${name}" .)

set(zip "${CPACK_PACKAGE_DIRECTORY}/${name}.zip")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip "${name}"
  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the symbols zip was not made")
endif()
file(SHA256 "${zip}" hash)
file(WRITE "${zip}.sha256" "${hash}  ${name}.zip\n")
message(STATUS "- symbols package: ${zip} generated.")
