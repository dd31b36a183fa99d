# Run by cpack once a package's files are staged (CPACK_PRE_BUILD_SCRIPTS): writes
# SHA256SUMS into every package, one line per regular file of that package, by its path in
# the package and in sha256sum's format, so `sha256sum -c SHA256SUMS` run at the package's
# root checks it. It goes to the top of a Windows zip, to share/doc/zepra/ in the Linux
# tarball and to usr/share/doc/<package>/ in a Debian package. The function is used by the
# symbols zip too.

# zepra_write_sha256sums(<package root> <directory of SHA256SUMS, relative to the root>)
function(zepra_write_sha256sums root place)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(SORT files)
  set(lines "")
  foreach(file IN LISTS files)
    if(IS_SYMLINK "${root}/${file}" OR file MATCHES "(^|/)SHA256SUMS$")
      continue()  # a link's file is listed under its own name
    endif()
    file(SHA256 "${root}/${file}" hash)
    string(APPEND lines "${hash}  ${file}\n")
  endforeach()
  file(WRITE "${root}/${place}/SHA256SUMS" "${lines}")
endfunction()
if(ZEPRA_CHECKSUMS_FUNCTION_ONLY)
  return()
endif()

set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
# (root of one package, where its SHA256SUMS goes) pairs. Packages made one per group are
# staged one per directory, named after the group.
set(packages "")
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB groups LIST_DIRECTORIES true RELATIVE "${staging}" "${staging}/*")
  foreach(group IN LISTS groups)
    string(TOUPPER "${group}" upper)
    list(APPEND packages "${staging}/${group}|usr/share/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  endforeach()
elseif(CPACK_SYSTEM_NAME STREQUAL "windows")
  list(APPEND packages "${staging}|.")
else()
  list(APPEND packages "${staging}|share/doc/zepra")
endif()

foreach(package IN LISTS packages)
  string(REPLACE "|" ";" parts "${package}")
  list(GET parts 0 root)
  list(GET parts 1 place)
  zepra_write_sha256sums("${root}" "${place}")
endforeach()
