# Installation and packages: `cmake --install` and CPack. On Linux the library, its header,
# a pkg-config file and a CMake package (find_package(zepra), target zepra::zepra); for
# Windows a zip with ZEPRA.dll, zepra.def, the import library ZEPRA.lib, the header, the
# bindings, the guide, the zepra command and the simulators when they are built.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  set(ZEPRA_INSTALL_BINDINGSDIR bindings)
  set(ZEPRA_INSTALL_DOCSDIR docs)
else()
  set(ZEPRA_INSTALL_BINDINGSDIR ${CMAKE_INSTALL_DATADIR}/zepra/bindings)
  set(ZEPRA_INSTALL_DOCSDIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/include/zepra.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/bindings/
        DESTINATION ${ZEPRA_INSTALL_BINDINGSDIR} COMPONENT development
        PATTERN "__pycache__" EXCLUDE PATTERN "*.pyc" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/
        DESTINATION ${ZEPRA_INSTALL_DOCSDIR} COMPONENT development)

if(WIN32)
  include(ZepraImportLibrary)
  set(import_library ${CMAKE_BINARY_DIR}/lib/ZEPRA.lib)
  zepra_add_import_library(zepra_import_library ${import_library})
  # The DLL alone: the toolchain's own import library exports undecorated symbols only.
  install(FILES $<TARGET_FILE:zepra> DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${ZEPRA_MODULE_DEFINITION} ${import_library}
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
else()
  set_target_properties(zepra PROPERTIES VERSION ${PROJECT_VERSION}
                                         SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(zepra INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS zepra EXPORT zepra-targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                  NAMELINK_COMPONENT development)

  set(ZEPRA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zepra)
  install(EXPORT zepra-targets NAMESPACE zepra:: FILE zepra-targets.cmake
          DESTINATION ${ZEPRA_INSTALL_CMAKEDIR} COMPONENT development)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zepra-config.cmake.in
    ${CMAKE_BINARY_DIR}/zepra-config.cmake INSTALL_DESTINATION ${ZEPRA_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/zepra-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/zepra-config.cmake
                ${CMAKE_BINARY_DIR}/zepra-config-version.cmake
          DESTINATION ${ZEPRA_INSTALL_CMAKEDIR} COMPONENT development)

  # The pkg-config file finds the prefix from its own place, so the package is relocatable.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ZEPRA_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  else()
    file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
    set(ZEPRA_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/zepra.pc.in ${CMAKE_BINARY_DIR}/zepra.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/zepra.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endif()

# The simulators and the command-line tool, when this build has them (zepra.exe with
# ZEPRA.dll in the zip); on Linux with their man pages and bash completion.
set(ZEPRA_PACKAGED_TOOLS "")
foreach(tool IN ITEMS zepra-host zepra-terminal zepra_cli)  # zepra_cli is the zepra command
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    list(APPEND ZEPRA_PACKAGED_TOOLS ${tool})
  endif()
endforeach()
if(NOT WIN32)
  install(FILES ${ZEPRA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  # bash-completion loads completions/<command>: one copy of the script for each program.
  foreach(program IN ITEMS zepra zepra-host zepra-terminal)
    install(FILES ${ZEPRA_BASH_COMPLETION} RENAME ${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME zepra)
set(CPACK_PACKAGE_VENDOR "ZEPRA")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Card-payment communication library for POS applications")
set(CPACK_PACKAGE_CONTACT "ZEPRA maintainers")
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR TGZ)
  find_program(ZEPRA_DPKG_DEB dpkg-deb)
  if(ZEPRA_DPKG_DEB)
    list(APPEND CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()
endif()
include(CPack)
