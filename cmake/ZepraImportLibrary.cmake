# The import libraries of ZEPRA.dll, one for each kind of Windows linker:
#
# - ZEPRA.lib, in the short import format that Microsoft's link.exe and lld-link read (made
#   by llvm-dlltool). Its members are import headers, not objects, so an x86 link with
#   /SAFESEH (Visual Studio's default) accepts it.
# - libzepra.dll.a, the GNU import library that mingw-w64 links with -lzepra.
#
# On i686 zepra.h declares the exports __stdcall, so a C or C++ caller refers to the
# decorated name (_DataProcess@16) while the DLL exports the plain name (DataProcess); both
# libraries map one onto the other (kill-at). On x64 there is one calling convention and no
# decoration: callers refer to the plain names. Neither library carries a time stamp or a
# build path, so two builds of one commit give the same bytes.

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

# zepra_add_import_libraries(<target name>): builds lib/ZEPRA.lib and lib/libzepra.dll.a of
# the build tree from the module definition and the header.
function(zepra_add_import_libraries target)
  find_program(ZEPRA_DLLTOOL NAMES ${ZEPRA_MINGW_PREFIX}-dlltool dlltool REQUIRED)
  find_program(ZEPRA_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED
               DOC "llvm-dlltool (Debian package llvm), for the short-format ZEPRA.lib")
  set(stdcall_def ${CMAKE_CURRENT_BINARY_DIR}/zepra-stdcall.def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(gnu_options --kill-at)
    set(llvm_options -m i386 -k)
  else()
    set(gnu_options "")
    set(llvm_options -m i386:x86-64)
  endif()
  zepra_write_stdcall_definition(${ZEPRA_MODULE_DEFINITION}
                                 ${CMAKE_SOURCE_DIR}/include/zepra.h ${stdcall_def})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${ZEPRA_MODULE_DEFINITION} ${CMAKE_SOURCE_DIR}/include/zepra.h)
  # GNU dlltool names its head symbols and members after the output name and its temp
  # prefix: both are fixed and relative, run in the output folder, so no path gets in.
  set(lib_dir ${CMAKE_BINARY_DIR}/lib)
  add_custom_command(
    OUTPUT ${lib_dir}/ZEPRA.lib ${lib_dir}/libzepra.dll.a
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lib_dir}
    COMMAND ${ZEPRA_LLVM_DLLTOOL} ${llvm_options} -d ${stdcall_def} -D ZEPRA.dll -l ZEPRA.lib
    COMMAND ${ZEPRA_DLLTOOL} --deterministic-libraries ${gnu_options} --input-def ${stdcall_def}
            --dllname ZEPRA.dll --temp-prefix zepra --output-lib libzepra.dll.a
    WORKING_DIRECTORY ${lib_dir}
    DEPENDS ${stdcall_def}
    COMMENT "Import libraries ZEPRA.lib (short format) and libzepra.dll.a (GNU)"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${lib_dir}/ZEPRA.lib ${lib_dir}/libzepra.dll.a)
endfunction()
