# The module definition exports/zepra.def is the one list of exported names and ordinals.
# This reads it for the Linux version script and for the tests that lock the export table.

# zepra_read_module_definition(<def file> <names var> <ordinals var>)
function(zepra_read_module_definition def_file names_var ordinals_var)
  file(STRINGS ${def_file} lines)
  set(names "")
  set(ordinals "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
      list(APPEND names ${CMAKE_MATCH_1})
      list(APPEND ordinals ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${ordinals_var} ${ordinals} PARENT_SCOPE)
endfunction()

# Writes a linker version script that exports exactly the names of the module definition.
function(zepra_write_version_script def_file out_file)
  zepra_read_module_definition(${def_file} names ordinals)
  set(body "{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND body "    ${name};\n")
  endforeach()
  string(APPEND body "  local:\n    *;\n};\n")
  file(WRITE ${out_file} "${body}")
endfunction()

# Writes a C++ include of { "name", ordinal } rows for tests.
function(zepra_write_export_rows def_file out_file)
  zepra_read_module_definition(${def_file} names ordinals)
  set(body "// Generated from exports/zepra.def; one row per exported function.\n")
  foreach(name ordinal IN ZIP_LISTS names ordinals)
    string(APPEND body "{\"${name}\", ${ordinal}},\n")
  endforeach()
  file(WRITE ${out_file} "${body}")
endfunction()

# Links `target` with the library as a mingw-w64 application does: on Windows through the
# shipped GNU import library libzepra.dll.a, whose decorated stdcall names an integrator's
# linker sees (the plain exports of the DLL are then what it loads); elsewhere with
# libzepra.so. (ZEPRA.lib, for Microsoft's linkers, is tried by the kit's MSVC-mode test.)
function(zepra_link_shipped_library target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE ${CMAKE_BINARY_DIR}/lib/libzepra.dll.a)
    target_link_options(${target} PRIVATE -Wl,--disable-stdcall-fixup)
    add_dependencies(${target} zepra zepra_import_library)
  else()
    target_link_libraries(${target} PRIVATE zepra)
  endif()
endfunction()
