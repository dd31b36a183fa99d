# Run by the coverage preset's last test step: the lines of the library's own code that the
# tests ran, per file and in all, from the gcov data of the build (gcovr), written to
# coverage-summary.txt in the build tree and shown.
# -D SOURCE_DIR, BINARY_DIR, GCOVR.
if(NOT GCOVR)
  message(FATAL_ERROR "gcovr not found: scripts/setup installs it")
endif()
set(summary ${BINARY_DIR}/coverage-summary.txt)
# The library's folders only: the tests, tools and fuzz targets are not what is measured.
set(filters)
foreach(folder cardcrypt checkcode edi exports hangul hostlink platform serial trace wire)
  list(APPEND filters --filter "${SOURCE_DIR}/${folder}/")
endforeach()
execute_process(
  COMMAND ${GCOVR} --root ${SOURCE_DIR} --object-directory ${BINARY_DIR} ${filters}
          --gcov-ignore-parse-errors --txt ${summary} --print-summary
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gcovr failed (${result})")
endif()
file(READ ${summary} text)
message("${text}")
