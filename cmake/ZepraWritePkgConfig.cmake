# Run at install time (install(CODE) of ZepraInstall): writes lib/<multiarch>/pkgconfig/
# zepra.pc for the prefix being installed to. An installation names its prefix as an
# absolute path (/usr in the Debian packages, so pkg-config drops /usr/include and the
# system library folder from what it prints). An archive that cpack stages (the tarball,
# unpacked anywhere) finds its prefix from the file's own place instead.
# Takes ZEPRA_PC_TEMPLATE, ZEPRA_PC_LIBDIR, ZEPRA_PC_INCLUDEDIR, ZEPRA_PC_VERSION.
if(CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  file(RELATIVE_PATH pc_to_prefix /${ZEPRA_PC_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(ZEPRA_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
else()
  string(REGEX REPLACE "(.)/$" "\\1" ZEPRA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
set(pc_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZEPRA_PC_LIBDIR}/pkgconfig/zepra.pc")
configure_file("${ZEPRA_PC_TEMPLATE}" "${pc_file}" @ONLY)
message(STATUS "Installing: ${pc_file}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_file}")
