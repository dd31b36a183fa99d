# The packages, made with CPack from the install components of ZepraInstall.
#
# Windows: zepra-<version>-windows.zip (runtime, development and tools) and
# zepra-<version>-windows-symbols.zip (the debug files, cmake/ZepraSymbolsZip.cmake); the
# zips of the 32-bit build carry the 64-bit DLL too (see ZepraInstall). The 32-bit build
# also makes the NuGet package Zepra.<version>.nupkg (cmake/ZepraNugetPackage.cmake): the C#
# assembly with both DLLs and the Linux library of ZEPRA_NATIVE_BUILD_DIR. Linux: a tarball of
# everything, and the Debian packages libzepra1, libzepra-dev, zepra-tools and their debug
# symbols (cmake/ZepraDebianPackages.cmake).
#
# Every package carries SHA256SUMS of its own files (cmake/ZepraPackageChecksums.cmake),
# and cpack writes a .sha256 beside every package file. A build with the development track
# keys says "devkeys" in every package file name.
include(CPackComponent)

set(CPACK_PACKAGE_NAME zepra)
set(CPACK_PACKAGE_VENDOR "ZEPRA")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Card-payment communication library for POS applications")
set(CPACK_PACKAGE_CONTACT "ZEPRA maintainers")
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES OFF)  # the Windows DLL is stripped by its build, its debug file kept
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZepraPackageChecksums.cmake)

set(ZEPRA_PACKAGE_VERSION_TEXT ${PROJECT_VERSION})
if(ZEPRA_USES_DEVELOPMENT_KEYS)
  set(ZEPRA_PACKAGE_VERSION_TEXT ${PROJECT_VERSION}-devkeys)
endif()

include(ZepraCSharpAssembly)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows)
  set(CPACK_PACKAGE_FILE_NAME zepra-${ZEPRA_PACKAGE_VERSION_TEXT}-windows)
  # One zip of everything but the debug files, which go into a zip of their own beside it.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};zepra;runtime;/"
      "${CMAKE_BINARY_DIR};zepra;development;/" "${CMAKE_BINARY_DIR};zepra;tools;/")
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZepraSymbolsZip.cmake)
  set(CPACK_ZEPRA_BUILD_DIR ${CMAKE_BINARY_DIR})
  set(CPACK_ZEPRA_SYMBOLS_FILE_NAME zepra-${ZEPRA_PACKAGE_VERSION_TEXT}-windows-symbols)

  # The NuGet package needs all three libraries: this build's x86 DLL, the x64 DLL of
  # ZEPRA_X64_BUILD_DIR and libzepra.so.1 of a Linux build. Without either tree named it is
  # not made; with a tree named that lacks its part, cpack stops naming it.
  set(ZEPRA_NATIVE_BUILD_DIR "" CACHE PATH
      "Linux build tree whose libzepra.so.1 the NuGet package carries (runtimes/linux-x64)")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND ZEPRA_X64_BUILD_DIR AND ZEPRA_NATIVE_BUILD_DIR)
    if(ZEPRA_CSHARP_ASSEMBLY)
      find_package(Python3 REQUIRED COMPONENTS Interpreter)
      find_program(ZEPRA_HOST_STRIP strip REQUIRED)  # the build machine's, for the ELF file
      list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZepraNugetPackage.cmake)
      set(CPACK_ZEPRA_PYTHON ${Python3_EXECUTABLE})
      set(CPACK_ZEPRA_NUGET_ARGUMENTS
          --version ${ZEPRA_PACKAGE_VERSION_TEXT} --assembly ${ZEPRA_CSHARP_ASSEMBLY}
          --win-x86-tree ${CMAKE_BINARY_DIR} --win-x64-tree ${ZEPRA_X64_BUILD_DIR}
          --linux-x64-tree ${ZEPRA_NATIVE_BUILD_DIR} --licence ${CMAKE_SOURCE_DIR}/LICENSE
          --strip ${ZEPRA_HOST_STRIP})
    else()
      message(WARNING "no C# assembly (mono-mcs, mono-devel): no NuGet package")
    endif()
  endif()
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME zepra-${ZEPRA_PACKAGE_VERSION_TEXT}-${CMAKE_SYSTEM_NAME})
  # The Debian packages are made after the tarball by cmake/debian_packages.py, the way
  # debhelper makes them (CPack's own DEB generator cannot give a symbols file, an
  # ldconfig trigger, Debian's stripping and debug packages): libzepra1, libzepra-dev,
  # zepra-tools and their -dbgsym packages.
  find_program(ZEPRA_DPKG_DEB dpkg-deb)
  find_program(ZEPRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(ZEPRA_DPKG_DEB AND ZEPRA_DPKG_SHLIBDEPS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ZepraDebianPackages.cmake)
    set(CPACK_ZEPRA_BUILD_DIR ${CMAKE_BINARY_DIR})
    set(CPACK_ZEPRA_SOURCE_DIR ${CMAKE_SOURCE_DIR})
    set(CPACK_ZEPRA_PYTHON ${Python3_EXECUTABLE})
    set(CPACK_ZEPRA_DEBIAN_VERSION ${PROJECT_VERSION})
    if(ZEPRA_USES_DEVELOPMENT_KEYS)
      set(CPACK_ZEPRA_DEBIAN_VERSION ${PROJECT_VERSION}+devkeys)
    endif()
    set(ZEPRA_DEBIAN_MAINTAINER "ZEPRA maintainers <maintainers@zepra.example>" CACHE STRING
        "Maintainer field of the Debian packages")
    set(CPACK_ZEPRA_DEBIAN_MAINTAINER ${ZEPRA_DEBIAN_MAINTAINER})
  else()
    message(STATUS "dpkg-deb or dpkg-shlibdeps not found (dpkg-dev): no Debian packages")
  endif()
endif()
include(CPack)
