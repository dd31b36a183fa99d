# The MSVC-mode consumer of the shipped ZEPRA.lib (msvc_consumer.c): clang in MSVC mode for
# this build's architecture, no C runtime, a kernel32 import library made by llvm-dlltool,
# lld-link with /safeseh on x86 (Visual Studio's default). The program goes beside ZEPRA.dll
# in bin/ and runs under Wine; a second test compares the names the compiler asks for with
# the decorated list derived from zepra.def and the header, and with the import library.
set(consumer_dir ${CMAKE_CURRENT_BINARY_DIR}/msvc_consumer)
set(consumer_exe ${CMAKE_BINARY_DIR}/bin/msvc_consumer.exe)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(triple i686-pc-windows-msvc)
  set(link_options /machine:x86 /safeseh)
  set(dlltool_options -m i386 -k)
  set(kernel32_names ExitProcess@4 GetStdHandle@4 WriteFile@20)
else()
  set(triple x86_64-pc-windows-msvc)
  set(link_options /machine:x64)
  set(dlltool_options -m i386:x86-64)
  set(kernel32_names ExitProcess GetStdHandle WriteFile)
endif()
list(JOIN kernel32_names "\n  " kernel32_exports)
file(WRITE ${consumer_dir}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n  ${kernel32_exports}\n")
zepra_read_module_definition(${ZEPRA_MODULE_DEFINITION} export_names export_ordinals)
set(export_lines "")
foreach(name IN LISTS export_names)
  string(APPEND export_lines "ZEPRA_EXPORT(${name})\n")
endforeach()
file(WRITE ${consumer_dir}/msvc_consumer_exports.inc "${export_lines}")

set(source ${CMAKE_CURRENT_SOURCE_DIR}/packaging/msvc_consumer/msvc_consumer.c)
add_custom_command(
  OUTPUT ${consumer_exe} ${consumer_dir}/msvc_consumer.obj
  COMMAND ${ZEPRA_LLVM_DLLTOOL} ${dlltool_options} -d ${consumer_dir}/kernel32.def
          -l ${consumer_dir}/kernel32.lib
  COMMAND ${ZEPRA_CLANG} --target=${triple} -O2 -ffreestanding -fno-builtin
          -fno-stack-protector -Wall -Werror -I${CMAKE_SOURCE_DIR}/include -I${consumer_dir}
          -c ${source} -o ${consumer_dir}/msvc_consumer.obj
  COMMAND ${ZEPRA_LLD_LINK} /nologo /entry:start /subsystem:console /nodefaultlib
          ${link_options} /out:${consumer_exe} ${consumer_dir}/msvc_consumer.obj
          ${CMAKE_BINARY_DIR}/lib/ZEPRA.lib ${consumer_dir}/kernel32.lib
  DEPENDS ${source} ${CMAKE_BINARY_DIR}/lib/ZEPRA.lib ${CMAKE_SOURCE_DIR}/include/zepra.h
  COMMENT "MSVC-mode consumer of ZEPRA.lib (clang ${triple}, lld-link ${link_options})"
  VERBATIM)
add_custom_target(msvc_consumer ALL DEPENDS ${consumer_exe})
add_dependencies(msvc_consumer zepra_import_library zepra)

add_test(NAME msvc_import_library COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${consumer_exe})
set_tests_properties(msvc_import_library PROPERTIES TIMEOUT 120)
add_test(NAME import_library_names
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_import_library_names.py
          ${CMAKE_BINARY_DIR}/zepra-stdcall.def ${consumer_dir}/msvc_consumer.obj
          ${CMAKE_BINARY_DIR}/lib/ZEPRA.lib ${CMAKE_BINARY_DIR}/lib/libzepra.dll.a
          ${ZEPRA_MODULE_DEFINITION} ${CMAKE_SIZEOF_VOID_P})
set_tests_properties(import_library_names PROPERTIES CROSSCOMPILING_EMULATOR "")
