#!/usr/bin/env bash
# Builds the Linux packages of a build tree with CPack, unpacks each into a temporary
# prefix (and installs the tree with cmake --install into another), and builds and runs a
# tiny consumer against each: through find_package(zepra) and through pkg-config. The
# programs named after the two directories (bin/zepra-host ...) must be in the package
# too, each --help pointing to the guide in share/doc/zepra/. The Debian packages are libzepra1 (the library, nothing else but its copyright),
# libzepra-dev (depending on libzepra1 of the same version), zepra-tools and the -dbgsym
# packages; lintian finds no error in them and only the warnings the integration guide
# explains (check_debian_install.sh installs them). Every package carries a SHA256SUMS
# that matches its files, and its file name says "devkeys" exactly when the build uses the
# development track keys (ZEPRA_DEVKEYS=ON).
# Usage: check_package.sh <build dir> <consumer source dir> [<program> ...]
set -euo pipefail
build=$1
consumer=$2
programs=("${@:3}")

work=$(mktemp -d "${TMPDIR:-/tmp}/zepra-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# ZEPRA_KEEP_PACKAGES=<dir>: the packages made are left there for the install test.
keep=${ZEPRA_KEEP_PACKAGES:-}
[ -z "$keep" ] || rm -rf "$keep"

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }

tarball=$(find "$work/packages" -maxdepth 1 -name 'zepra-*.tar.gz' | head -n 1)
[ -n "$tarball" ] || { echo "no tarball made"; cat "$work/cpack.log"; exit 1; }
mkdir "$work/tgz"
tar -xzf "$tarball" -C "$work/tgz" --strip-components=1

# The names of every package file say devkeys, or none does.
for package in "$work"/packages/*.tar.gz "$work"/packages/*.deb; do
  [ -e "$package" ] || continue
  name=$(basename "$package")
  case "$name" in
    *devkeys*) [ "${ZEPRA_DEVKEYS:-OFF}" = ON ] || { echo "$name: devkeys without them"; exit 1; } ;;
    *) [ "${ZEPRA_DEVKEYS:-OFF}" != ON ] || { echo "$name: development keys unnamed"; exit 1; } ;;
  esac
  sha256sum --quiet -c <(sed "s|  .*|  $package|" "$package.sha256") ||
    { echo "$name: its .sha256 does not match"; exit 1; }
done

# sha256sum -c of the SHA256SUMS at $2 (relative to the root $1), which must list every
# regular file under the root.
check_sums() {
  local root=$1 sums=$2 listed actual
  [ -f "$root/$sums" ] || { echo "$root: no $sums"; exit 1; }
  (cd "$root" && sha256sum --quiet -c "$sums") || { echo "$root: $sums does not match"; exit 1; }
  listed=$(cut -d' ' -f3- "$root/$sums" | sort)
  actual=$(cd "$root" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)
  [ "$listed" = "$actual" ] || { echo "$root: $sums does not list every file"; exit 1; }
}
check_sums "$work/tgz" share/doc/zepra/SHA256SUMS

# Builds and runs the consumer against the prefix $1, both ways.
check_prefix() {
  local prefix=$1 name=$2
  for wanted in include/zepra.h share/zepra/bindings/python/zepra/__init__.py \
                share/man/man3/DataProcess.3 \
                share/zepra/bindings/vb6/ZEPRA.bas share/zepra/bindings/csharp/ZepraNative.cs \
                share/zepra/bindings/pascal/zepra.pas share/doc/zepra/integration-guide.md \
                share/doc/zepra/function-reference.md share/doc/zepra/LICENSE \
                share/doc/zepra/CHANGELOG.md; do
    [ -e "$prefix/$wanted" ] || { echo "$name: $wanted missing"; exit 1; }
  done
  for program in "${programs[@]}"; do
    [ -x "$prefix/$program" ] || { echo "$name: $program missing"; exit 1; }
    # Each program with its bash completion, and its man page when the build made one.
    local command
    command=$(basename "$program")
    [ -f "$prefix/share/bash-completion/completions/$command" ] ||
      { echo "$name: the bash completion of $command missing"; exit 1; }
    if [ -f "$build/man/$command.1" ] && [ ! -f "$prefix/share/man/man1/$command.1" ]; then
      echo "$name: the man page of $command missing"
      exit 1
    fi
    # Its help points to the guide where the package has put it.
    help=$(LD_LIBRARY_PATH=$(dirname "$(find "$prefix" -name libzepra.so.1 | head -n 1)") \
      "$prefix/$program" --help)
    grep -q 'share/doc/zepra/' <<<"$help" ||
      { echo "$name: $command --help does not point to share/doc/zepra/"; exit 1; }
  done
  local pcfile
  pcfile=$(find "$prefix" -name zepra.pc | head -n 1)
  [ -n "$pcfile" ] || { echo "$name: zepra.pc missing"; exit 1; }

  "${CMAKE:-cmake}" -S "$consumer" -B "$work/$name-cmake" -G Ninja -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
  "${CMAKE:-cmake}" --build "$work/$name-cmake" >/dev/null
  "$work/$name-cmake/consumer"

  local flags
  flags=$(PKG_CONFIG_PATH=$(dirname "$pcfile") PKG_CONFIG_LIBDIR= pkg-config --cflags --libs zepra)
  # shellcheck disable=SC2086
  gcc -Wall -Werror "$consumer/consumer.c" $flags -o "$work/$name-pc-consumer"
  LD_LIBRARY_PATH=$(dirname "$(dirname "$pcfile")") "$work/$name-pc-consumer"
  echo "$name: find_package and pkg-config consumers built and ran"
}

check_prefix "$work/tgz" tgz

"${CMAKE:-cmake}" --install "$build" --prefix "$work/installed" >/dev/null
check_prefix "$work/installed" cmake-install
# An installation names its prefix; only the tarball finds it from the file's place.
grep -qx "prefix=$work/installed" "$(find "$work/installed" -name zepra.pc)" ||
  { echo "cmake --install wrote zepra.pc without its absolute prefix"; exit 1; }

deb() { find "$work/packages" -maxdepth 1 -name "$1_*.deb"; }
runtime_deb=$(deb libzepra1)
dev_deb=$(deb libzepra-dev)
tools_deb=$(deb zepra-tools)
if [ -n "$runtime_deb$dev_deb$tools_deb" ]; then
  for name in libzepra1 libzepra-dev zepra-tools libzepra1-dbgsym zepra-tools-dbgsym; do
    [ -n "$(deb "$name")" ] || { echo "no $name package made"; exit 1; }
  done
  version=$(dpkg-deb -f "$runtime_deb" Version)
  depends=$(dpkg-deb -f "$dev_deb" Depends)
  [ "$depends" = "libzepra1 (= $version)" ] ||
    { echo "libzepra-dev depends on '$depends', expected libzepra1 (= $version)"; exit 1; }
  for deb in "$runtime_deb" "$dev_deb" "$tools_deb"; do
    package=$(dpkg-deb -f "$deb" Package)
    mkdir "$work/$package"
    dpkg-deb -x "$deb" "$work/$package"
    check_sums "$work/$package" "usr/share/doc/$package/SHA256SUMS"
  done
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  # libzepra1: the library in the multiarch folder and its documents, nothing more.
  runtime_files=$(cd "$work/libzepra1" && find . ! -type d | sort | tr '\n' ' ')
  [ "$runtime_files" = "./usr/lib/$multiarch/libzepra.so.1 ./usr/lib/$multiarch/libzepra.so.1.1.0 ./usr/share/doc/libzepra1/SHA256SUMS ./usr/share/doc/libzepra1/changelog.gz ./usr/share/doc/libzepra1/copyright " ] ||
    { echo "libzepra1 holds: $runtime_files"; exit 1; }
  [ -z "$(find "$work/libzepra-dev" "$work/zepra-tools" -name 'libzepra.so.*')" ] ||
    { echo "the runtime library is in another package too"; exit 1; }
  # The listing is taken whole before it is searched: with pipefail, a reader that stops
  # early (grep -q, or tar at the archive's end marker) fails the writer with SIGPIPE.
  control_files=$(dpkg-deb --ctrl-tarfile "$runtime_deb" > "$work/control.tar" && tar -tf "$work/control.tar")
  grep -qx './symbols' <<<"$control_files" ||
    { echo "libzepra1 has no symbols file"; exit 1; }

  # lintian: no error, and no warning that the guide does not explain (the tags in
  # backquotes of its "lintian" paragraph).
  if command -v lintian >/dev/null; then
    explained=$(sed -n '/^lintian reports/,/^$/p' "$(dirname "$0")/../../../docs/integration-guide.md" |
                grep -o '`[a-z0-9-]*`' | tr -d '`')
    lintian --tag-display-limit 0 "$work"/packages/*.deb >"$work/lintian.log" 2>&1 || true
    while read -r severity package tag _; do
      case "$severity" in
        E:) echo "lintian error: $package $tag"; cat "$work/lintian.log"; exit 1 ;;
        W:) grep -qx "$tag" <<<"$explained" ||
              { echo "lintian warning the guide does not explain: $package $tag"; exit 1; } ;;
      esac
    done <"$work/lintian.log"
    echo "lintian: $(grep -c '^W:' "$work/lintian.log" || true) explained warnings, no error"
  else
    echo "lintian not found (Debian package lintian): the packages were not judged"
    exit 1
  fi
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work"/packages/*.deb "$keep"/
fi
