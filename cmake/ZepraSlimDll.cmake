# zepra_slim_windows_library(<dll target> <object library>): ZEPRA.dll takes only what it
# uses. Each step, and what it saves, is in docs/performance.md.
# - The runtime's default terminate handler is replaced (platform/win32/quiet_terminate.cpp):
#   it would bring in the C++ demangler and printf.
# - Its code is compiled for size: it waits on hosts, ports and files, not on its
#   instructions (the DLL's approval under Wine stays at the Winsock floor's pace).
# - No exception tables for its own code: nothing in the library throws or catches, and its
#   exports are noexcept, so an exception from the runtime (an allocation that fails) ends
#   the process through std::terminate with or without them. On x86 the DWARF unwind tables
#   go too; x64 keeps its unwind data, which Windows itself needs to walk any stack.
# Section garbage collection would not help: the mingw-w64 linker script keeps every
# .eh_frame and .pdata section, and they refer to every function.
# A Debug build (the coverage presets) keeps the compiler's usual code.
function(zepra_slim_windows_library dll objects)
  target_sources(${dll} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/quiet_terminate.cpp)
  set(slim $<$<NOT:$<CONFIG:Debug>>:-Os> -fno-exceptions)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND slim -fno-asynchronous-unwind-tables)
  endif()
  target_compile_options(${objects} PRIVATE ${slim})
  target_compile_options(${dll} PRIVATE ${slim})
endfunction()
