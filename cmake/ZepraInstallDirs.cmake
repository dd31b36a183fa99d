# Where a Linux installation puts the library: on a multiarch system (Debian and its kin) in
# lib/<multiarch triple>, whatever the prefix, so that the Debian packages, the tarball and
# `cmake --install` share one layout and the packages follow Debian's rule (an explicit
# -DCMAKE_INSTALL_LIBDIR=... still holds). Included before anything includes GNUInstallDirs,
# which would otherwise fix lib for every prefix but /usr.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (lib/<multiarch> on a multiarch system)")
endif()
include(GNUInstallDirs)
