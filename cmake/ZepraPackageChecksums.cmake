# Run by cpack once a package's files are staged (CPACK_PRE_BUILD_SCRIPTS): writes
# SHA256SUMS into every package, one line per regular file of that package, by its path in
# the package and in sha256sum's format, so `sha256sum -c SHA256SUMS` run at the package's
# root checks it. It goes to the top of a Windows zip and to share/doc/zepra/ in the Linux
# tarball (debian_packages.py writes the Debian packages' own). The function is used by the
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

if(CPACK_SYSTEM_NAME STREQUAL "windows")
  set(place .)
else()
  set(place share/doc/zepra)
endif()
zepra_write_sha256sums("${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${place}")
