# Run by the coverage presets' last test step: the lines of the library's own code that the
# tests ran, per file and in all, from the gcov data of the build (gcovr), written to
# coverage-summary.txt in the build tree and shown; the branches taken beside them in
# coverage-branches.txt (those of exceptions the library never throws left out).
# -D SOURCE_DIR, BINARY_DIR, GCOVR, GCOV (the compiler's gcov).
if(NOT GCOVR)
  message(FATAL_ERROR "gcovr not found: scripts/setup installs it")
endif()
set(summary ${BINARY_DIR}/coverage-summary.txt)
# The library's folders only: the tests, tools and fuzz targets are not what is measured.
set(filters)
foreach(folder cardcrypt checkcode edi exports hangul hostlink platform serial trace wire)
  list(APPEND filters --filter "${SOURCE_DIR}/${folder}/")
endforeach()
set(branches ${BINARY_DIR}/coverage-branches.txt)
# The gcov data of this build only (the search would go through the whole source tree, and
# so through every other build in it).
set(gcovr ${GCOVR} --root ${SOURCE_DIR} --object-directory ${BINARY_DIR} ${filters}
          --gcov-executable ${GCOV} --gcov-ignore-parse-errors ${BINARY_DIR})
execute_process(COMMAND ${gcovr} --txt ${summary} --print-summary RESULT_VARIABLE result)
if(result EQUAL 0)
  execute_process(
    COMMAND ${gcovr} --branches --exclude-throw-branches --exclude-unreachable-branches
            --txt ${branches}
    RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gcovr failed (${result})")
endif()
file(READ ${summary} text)
file(READ ${branches} branchText)
message("${text}\n${branchText}")
