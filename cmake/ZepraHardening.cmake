# Release grade of ZEPRA.dll: the hardening flags of its PE header, reproducible bytes (no
# time stamp, no build paths), and a stripped DLL beside a separate debug file.

# Build paths never reach an object: the sources are "." and the build tree "build", so two
# checkouts of one commit in different places compile to the same bytes.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

# zepra_harden_windows_library(<dll target> <object library>): ASLR and NX spelled out (the linker's defaults
# may change), no structured exception handlers on i686 (the runtime unwinds with DWARF
# tables; the flag lets the system refuse any handler planted in the image), high-entropy
# ASLR on x64, no link time stamp; -Wdate-time keeps __DATE__ and __TIME__ out. After the
# link the debug information moves into <dll>.debug and the DLL keeps a .gnu_debuglink to
# it (where gdb and other DWARF debuggers look), so the shipped DLL is stripped.
#
# No -fstack-protector: mingw-w64 takes the canary from libssp, whose constructor calls
# CryptAcquireContextA and CryptGenRandom at load, a new advapi32 import that loads a
# cryptographic provider under the loader lock. A canary of our own would be either a
# constant an attacker knows or seeded under the loader lock all the same. For the same
# reason no _FORTIFY_SOURCE, which needs libssp on mingw-w64.
function(zepra_harden_windows_library target objects)
  target_compile_options(${target} PRIVATE -g -Wdate-time)
  target_compile_options(${objects} PRIVATE -g -Wdate-time)
  target_link_options(${target} PRIVATE -Wl,--dynamicbase,--nxcompat -Wl,--no-insert-timestamp)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE -Wl,--high-entropy-va)
  else()
    target_link_options(${target} PRIVATE -Wl,--no-seh)
  endif()
  # objcopy writes a new header and stamps it with SOURCE_DATE_EPOCH, else the time of day:
  # zero, as the linker left it.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${objcopy} --strip-all
            --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Stripping $<TARGET_FILE_NAME:${target}>; its debug information goes to .debug"
    VERBATIM)
endfunction()
