# The warnings of every target, on gcc, clang and mingw-w64 gcc alike. Warnings are errors
# through CMAKE_COMPILE_WARNING_AS_ERROR, which every preset sets: a build outside the
# presets (a packager's, a newer compiler's) still builds with its warnings shown.
function(zepra_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# The stricter set of the library's own code: shadowed names, conversions that may change a
# value or its sign, C casts, casts that drop const, and null dereferences the optimizer sees.
set(ZEPRA_LIBRARY_WARNINGS -Wshadow -Wconversion -Wold-style-cast -Wcast-qual
    -Wnull-dereference)
