# The import library of ZEPRA.dll for Windows linkers. On i686 zepra.h declares the exports
# __stdcall, so a C or C++ caller refers to the decorated name (_DataProcess@16) while the DLL
# exports the plain name (DataProcess); dlltool --kill-at maps one onto the other. On x64
# there is one calling convention and no decoration: callers refer to the plain names.

# zepra_write_stdcall_definition(<def file> <header> <out file>): zepra.def with every name
# decorated by its stdcall argument bytes, counted from the declaration in the header (every
# argument is a 32-bit integer or pointer); on x64 the names stay plain.
function(zepra_write_stdcall_definition def_file header out_file)
  zepra_read_module_definition(${def_file} names ordinals)
  file(READ ${header} declarations)
  set(body "; Generated from exports/zepra.def and include/zepra.h for dlltool.\n")
  string(APPEND body "LIBRARY ZEPRA.dll\nEXPORTS\n")
  foreach(name ordinal IN ZIP_LISTS names ordinals)
    if(NOT declarations MATCHES "ZEPRA_CALL[ \t\r\n]+${name}\\(([^)]*)\\)")
      message(FATAL_ERROR "${name} of ${def_file} is not declared in ${header}")
    endif()
    string(REGEX REPLACE "[^,]" "" commas "${CMAKE_MATCH_1}")
    string(LENGTH "${commas}" comma_count)
    math(EXPR argument_bytes "4 * (${comma_count} + 1)")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      string(APPEND body "  ${name} @${ordinal}\n")
    else()
      string(APPEND body "  ${name}@${argument_bytes} @${ordinal}\n")
    endif()
  endforeach()
  file(WRITE ${out_file} "${body}")
endfunction()

# zepra_add_import_library(<target name> <output file>): builds the import library from the
# module definition with the cross dlltool.
function(zepra_add_import_library target output)
  find_program(ZEPRA_DLLTOOL NAMES ${ZEPRA_MINGW_PREFIX}-dlltool dlltool REQUIRED)
  set(stdcall_def ${CMAKE_CURRENT_BINARY_DIR}/zepra-stdcall.def)
  set(kill_at "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at --kill-at)
  endif()
  zepra_write_stdcall_definition(${ZEPRA_MODULE_DEFINITION}
                                 ${CMAKE_SOURCE_DIR}/include/zepra.h ${stdcall_def})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${ZEPRA_MODULE_DEFINITION} ${CMAKE_SOURCE_DIR}/include/zepra.h)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ZEPRA_DLLTOOL} ${kill_at} --input-def ${stdcall_def} --dllname ZEPRA.dll --output-lib ${output}
    DEPENDS ${stdcall_def}
    COMMENT "Import library ZEPRA.lib"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
