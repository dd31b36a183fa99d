# Installation: `cmake --install`, which the packages of ZepraPackaging are made from. On
# Linux the library (lib/<multiarch>, ZepraInstallDirs), its header, a pkg-config file, a
# CMake package (find_package(zepra), target zepra::zepra) and man3 pages of the 17
# functions, the tools' man pages and bash completion; for Windows ZEPRA.dll in bin/x86 or
# bin/x64 (the same file name in both, so bindings need not know), its debug file,
# zepra.def, both import libraries in lib/x86 or lib/x64, the header, the bindings, the
# guide, the zepra command and the simulators when they are built.
# Components: runtime (the library, licence, changelog), development, tools, symbols.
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
        PATTERN "__pycache__" EXCLUDE PATTERN "*.pyc" EXCLUDE
        PATTERN "*.egg-info" EXCLUDE PATTERN ".git*" EXCLUDE PATTERN ".mypy_cache" EXCLUDE)
include(ZepraPythonWheel)
if(ZEPRA_PYTHON_WHEEL)
  install(FILES ${ZEPRA_PYTHON_WHEEL} DESTINATION ${ZEPRA_INSTALL_BINDINGSDIR}/python
          COMPONENT development)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/
        DESTINATION ${ZEPRA_INSTALL_DOCSDIR} COMPONENT development)

if(WIN32)
  set(ZEPRA_LICENCE_DIR .)
else()
  set(ZEPRA_LICENCE_DIR ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${ZEPRA_LICENCE_DIR} COMPONENT runtime)

if(WIN32)
  include(ZepraImportLibrary)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZEPRA_WINDOWS_ARCH x64)
  else()
    set(ZEPRA_WINDOWS_ARCH x86)
  endif()
  zepra_add_import_libraries(zepra_import_library)
  install(FILES $<TARGET_FILE:zepra> DESTINATION bin/${ZEPRA_WINDOWS_ARCH} COMPONENT runtime)
  install(FILES $<TARGET_FILE:zepra>.debug DESTINATION bin/${ZEPRA_WINDOWS_ARCH}
          COMPONENT symbols)
  install(FILES ${ZEPRA_MODULE_DEFINITION} DESTINATION lib COMPONENT development)
  install(FILES ${CMAKE_BINARY_DIR}/lib/ZEPRA.lib ${CMAKE_BINARY_DIR}/lib/libzepra.dll.a
          DESTINATION lib/${ZEPRA_WINDOWS_ARCH} COMPONENT development)

  # The 32-bit build's packages are the release: they take the 64-bit DLL, its debug file,
  # its import libraries and its zepra command and host simulator (bin/x64, beside the x64
  # DLL they load) from ZEPRA_X64_BUILD_DIR. When that tree lacks any of them the install,
  # and so cpack, stops with a message naming the missing files (ZepraX64Parts.cmake). An
  # empty ZEPRA_X64_BUILD_DIR makes a 32-bit-only package on purpose.
  set(ZEPRA_X64_BUILD_DIR "" CACHE PATH
      "Build tree of the 64-bit DLL that the 32-bit build's packages carry too")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND ZEPRA_X64_BUILD_DIR)
    include(ZepraX64Parts)
    foreach(component IN ITEMS runtime symbols development tools)
      install(CODE "set(ZEPRA_X64_BUILD_DIR [[${ZEPRA_X64_BUILD_DIR}]])
                    include([[${CMAKE_CURRENT_LIST_DIR}/ZepraX64Parts.cmake]])
                    zepra_require_x64_parts()"
              COMPONENT ${component})
    endforeach()
    foreach(part IN LISTS ZEPRA_X64_PARTS)
      string(REPLACE "|" ";" part "${part}")
      list(GET part 0 file)
      list(GET part 1 destination)
      list(GET part 2 component)
      install(PROGRAMS ${ZEPRA_X64_BUILD_DIR}/${file} DESTINATION ${destination}
              COMPONENT ${component})
    endforeach()
  endif()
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

  # The pkg-config file is written at install time, for the prefix installed to (see
  # ZepraWritePkgConfig.cmake).
  install(CODE "set(ZEPRA_PC_TEMPLATE [[${CMAKE_CURRENT_LIST_DIR}/zepra.pc.in]])
                set(ZEPRA_PC_LIBDIR [[${CMAKE_INSTALL_LIBDIR}]])
                set(ZEPRA_PC_INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])
                set(ZEPRA_PC_VERSION [[${PROJECT_VERSION}]])
                include([[${CMAKE_CURRENT_LIST_DIR}/ZepraWritePkgConfig.cmake]])"
          COMPONENT development)

  include(ZepraFunctionManPages)
  install(FILES ${ZEPRA_FUNCTION_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
          COMPONENT development)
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
# zepra.exe loads ZEPRA.dll from its own folder: the build's DLL goes beside it.
if(WIN32 AND TARGET zepra_cli)
  install(FILES $<TARGET_FILE:zepra> DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
if(NOT WIN32)
  install(FILES ${ZEPRA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  # bash-completion loads completions/<command>: one copy of the script for each program.
  foreach(program IN ITEMS zepra zepra-host zepra-terminal)
    install(FILES ${ZEPRA_BASH_COMPLETION} RENAME ${program}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
  endforeach()
endif()

include(ZepraPackaging)
