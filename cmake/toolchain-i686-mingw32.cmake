# Cross build of ZEPRA.dll: 32-bit Windows with mingw-w64, tests run under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEPRA_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Prefix of the mingw-w64 cross tools")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
