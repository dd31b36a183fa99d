# Cross build of the 64-bit ZEPRA.dll: x64 Windows with mingw-w64, tests run under 64-bit
# Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEPRA_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Prefix of the mingw-w64 cross tools")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
