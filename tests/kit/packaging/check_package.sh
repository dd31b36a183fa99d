#!/usr/bin/env bash
# Builds the Linux packages of a build tree with CPack, unpacks each into a temporary
# prefix (and installs the tree with cmake --install into another), and builds and runs a
# tiny consumer against each: through find_package(zepra) and through pkg-config. The programs named after the two directories (bin/zepra-host ...)
# must be in the package too.
# Usage: check_package.sh <build dir> <consumer source dir> [<program> ...]
set -euo pipefail
build=$1
consumer=$2
programs=("${@:3}")

work=$(mktemp -d "${TMPDIR:-/tmp}/zepra-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }

tarball=$(find "$work/packages" -maxdepth 1 -name 'zepra-*.tar.gz' | head -n 1)
[ -n "$tarball" ] || { echo "no tarball made"; cat "$work/cpack.log"; exit 1; }
mkdir "$work/tgz"
tar -xzf "$tarball" -C "$work/tgz" --strip-components=1

# Builds and runs the consumer against the prefix $1, both ways.
check_prefix() {
  local prefix=$1 name=$2
  for wanted in include/zepra.h share/zepra/bindings/python/zepra.py \
                share/zepra/bindings/vb6/ZEPRA.bas share/zepra/bindings/csharp/Zepra.cs \
                share/zepra/bindings/pascal/zepra.pas share/doc/zepra/integration-guide.md \
                share/doc/zepra/function-reference.md; do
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

deb=$(find "$work/packages" -maxdepth 1 -name 'zepra*.deb' | head -n 1)
if [ -n "$deb" ]; then
  mkdir "$work/deb"
  dpkg-deb -x "$deb" "$work/deb"
  header=$(find "$work/deb" -name zepra.h | head -n 1)
  check_prefix "$(dirname "$(dirname "$header")")" deb
fi
