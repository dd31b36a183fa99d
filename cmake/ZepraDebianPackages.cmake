# Run by cpack after the Linux tarball (CPACK_POST_BUILD_SCRIPTS): makes the Debian packages
# of the build tree with debian_packages.py into the package directory, each with a .sha256
# beside it as cpack writes for its own packages.
execute_process(
  COMMAND "${CPACK_ZEPRA_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/debian_packages.py"
          --build "${CPACK_ZEPRA_BUILD_DIR}" --source "${CPACK_ZEPRA_SOURCE_DIR}"
          --version "${CPACK_ZEPRA_DEBIAN_VERSION}" --output "${CPACK_PACKAGE_DIRECTORY}"
          --cmake "${CMAKE_COMMAND}" --maintainer "${CPACK_ZEPRA_DEBIAN_MAINTAINER}"
  RESULT_VARIABLE result OUTPUT_VARIABLE packages ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Debian packages were not made:\n${errors}")
endif()
string(REGEX REPLACE "\n$" "" packages "${packages}")
string(REPLACE "\n" ";" packages "${packages}")
foreach(package IN LISTS packages)
  get_filename_component(name "${package}" NAME)
  file(SHA256 "${package}" hash)
  file(WRITE "${package}.sha256" "${hash}  ${name}\n")
  message(STATUS "- Debian package: ${package} generated.")
endforeach()
