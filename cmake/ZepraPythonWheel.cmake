# The wheel of the Python binding (bindings/python, pure Python over the installed library),
# built offline by Debian's python3 with setuptools (python3-build, python3-setuptools) from
# a copy of the sources, so nothing is written into the source tree. Shipped beside the
# binding's sources (bindings/python of the zip, share/zepra/bindings/python on Linux).
# Sets ZEPRA_PYTHON_WHEEL (empty when the build module is missing) and ZEPRA_SYSTEM_PYTHON.

# Debian's own python3, with Debian's setuptools, pytest and mypy: not another Python that
# may come first on PATH.
find_program(ZEPRA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ZEPRA_SYSTEM_PYTHON python3)
set(ZEPRA_PYTHON_WHEEL "")
if(ZEPRA_SYSTEM_PYTHON)
  execute_process(COMMAND ${ZEPRA_SYSTEM_PYTHON} -c "import build, setuptools"
                  RESULT_VARIABLE no_build_module OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT ZEPRA_SYSTEM_PYTHON OR no_build_module)
  message(WARNING "python3 with the build module not found (python3-build, python3-setuptools):"
                  " no Python wheel")
  return()
endif()

set(python_source ${CMAKE_SOURCE_DIR}/bindings/python)
file(GLOB_RECURSE python_files CONFIGURE_DEPENDS ${python_source}/zepra/*.py
     ${python_source}/zepra/py.typed)
set(ZEPRA_PYTHON_WHEEL ${CMAKE_BINARY_DIR}/python-dist/zepra-${PROJECT_VERSION}-py3-none-any.whl)
set(copy ${CMAKE_BINARY_DIR}/python-source)
add_custom_command(
  OUTPUT ${ZEPRA_PYTHON_WHEEL}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${copy} ${CMAKE_BINARY_DIR}/python-dist
  COMMAND ${CMAKE_COMMAND} -E make_directory ${copy}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${python_source}/zepra ${copy}/zepra
  COMMAND ${CMAKE_COMMAND} -E copy ${python_source}/pyproject.toml ${python_source}/README.md
          ${copy}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${copy}/zepra/__pycache__
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=315532800
          ${ZEPRA_SYSTEM_PYTHON} -m build --wheel --no-isolation
          --outdir ${CMAKE_BINARY_DIR}/python-dist ${copy}
  DEPENDS ${python_files} ${python_source}/pyproject.toml ${python_source}/README.md
  COMMENT "Python wheel zepra-${PROJECT_VERSION}-py3-none-any.whl"
  VERBATIM)
add_custom_target(zepra_python_wheel ALL DEPENDS ${ZEPRA_PYTHON_WHEEL})
