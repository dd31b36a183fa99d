# The packages, made with CPack from the install components of ZepraInstall.
#
# Windows: zepra-<version>-windows.zip (runtime, development and tools) and
# zepra-<version>-windows-symbols.zip (the debug files, cmake/ZepraSymbolsZip.cmake); the
# zips of the 32-bit build carry the 64-bit DLL too (see ZepraInstall). Linux: a tarball of
# everything, and the Debian packages zepra (the library and the tools) and zepra-dev.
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
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME zepra-${ZEPRA_PACKAGE_VERSION_TEXT}-${CMAKE_SYSTEM_NAME})
  find_program(ZEPRA_DPKG_DEB dpkg-deb)
  if(ZEPRA_DPKG_DEB)
    list(APPEND CPACK_GENERATOR DEB)
    # One package per group: zepra (the library and the tools) and zepra-dev.
    cpack_add_component_group(library)
    cpack_add_component_group(devel)
    cpack_add_component(runtime GROUP library)
    cpack_add_component(tools GROUP library)
    cpack_add_component(development GROUP devel)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
    if(ZEPRA_USES_DEVELOPMENT_KEYS)
      set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION}+devkeys)
    endif()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME zepra)
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libc6, libstdc++6")
    set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME zepra-dev)
    set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_DEVEL_PACKAGE_DEPENDS "zepra (= ${CPACK_DEBIAN_PACKAGE_VERSION})")
  endif()
endif()
include(CPack)
