# man3 pages of the 17 functions, written at build time from docs/function-reference.md by
# function_reference_man3.py, so the pages and the reference are one text (a test of the kit
# checks the pages against the reference and the header). Sets ZEPRA_FUNCTION_MAN_PAGES.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
zepra_read_module_definition(${ZEPRA_MODULE_DEFINITION} zepra_function_names zepra_ordinals)
set(ZEPRA_FUNCTION_MAN_DIR ${CMAKE_BINARY_DIR}/man3)
set(ZEPRA_FUNCTION_MAN_PAGES "")
foreach(name IN LISTS zepra_function_names)
  list(APPEND ZEPRA_FUNCTION_MAN_PAGES ${ZEPRA_FUNCTION_MAN_DIR}/${name}.3)
endforeach()
add_custom_command(
  OUTPUT ${ZEPRA_FUNCTION_MAN_PAGES}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZEPRA_FUNCTION_MAN_DIR}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/function_reference_man3.py
          ${CMAKE_SOURCE_DIR}/docs/function-reference.md ${PROJECT_VERSION}
          ${ZEPRA_FUNCTION_MAN_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/function-reference.md
          ${CMAKE_CURRENT_LIST_DIR}/function_reference_man3.py
  COMMENT "man3 pages of the functions from the function reference"
  VERBATIM)
add_custom_target(zepra_function_man_pages ALL DEPENDS ${ZEPRA_FUNCTION_MAN_PAGES})
