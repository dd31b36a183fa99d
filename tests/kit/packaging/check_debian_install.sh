#!/usr/bin/env bash
# Installs the Debian packages on this machine as dpkg does, but in a private mount
# namespace whose /usr, /etc and /var/lib/dpkg are overlays that vanish with it: nothing
# reaches the real system. First libzepra1 alone: ldconfig lists the library, and the
# Python and C# bindings load it by its versioned name with no path given. Then
# libzepra-dev, zepra-tools and the debug packages: a consumer built with plain pkg-config
# (which drops the system folders) and one with find_package(zepra), both run, and the
# Pascal example built from the installed unit as the guide says; dpkg-shlibdeps on the consumer finds libzepra1 through its symbols file; the tools run
# and the man3 pages are found. Needs root (the namespace and dpkg).
# Usage: check_debian_install.sh <packages dir> <consumer source dir> <bindings dir>
#                                [<C# example .exe>]
set -euo pipefail
if [ "${ZEPRA_IN_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
    echo "SKIPPED: installing the packages needs root and unshare (util-linux)"
    exit 0
  fi
  layers=$(mktemp -d "${TMPDIR:-/tmp}/zepra-install.XXXXXX")
  trap 'rm -rf "$layers"' EXIT
  ZEPRA_IN_NAMESPACE=1 ZEPRA_LAYERS=$layers exec unshare --mount --propagation private \
    "$0" "$@"
fi

packages=$1
consumer=$2
bindings=$3
csharp_example=${4:-}
for folder in usr etc var/lib/dpkg; do
  mkdir -p "$ZEPRA_LAYERS/upper/$folder" "$ZEPRA_LAYERS/work/$folder"
  mount -t overlay overlay -o "lowerdir=/$folder,upperdir=$ZEPRA_LAYERS/upper/$folder,workdir=$ZEPRA_LAYERS/work/$folder" "/$folder"
done
work=$ZEPRA_LAYERS/work-files
mkdir -p "$work"
unset ZEPRA_LIBRARY LD_LIBRARY_PATH
install_packages() { dpkg --log=/dev/null --force-confdef -i "$@" >"$work/dpkg.log" 2>&1 ||
                       { cat "$work/dpkg.log"; exit 1; }; }

install_packages "$packages"/libzepra1_*.deb
grep -q 'libzepra.so.1 ' <<<"$(ldconfig -p)" || { echo "ldconfig does not list libzepra.so.1"; exit 1; }
[ ! -e "$(dpkg-architecture -qDEB_HOST_MULTIARCH | sed 's|^|/usr/lib/|')/libzepra.so" ] ||
  { echo "the runtime package carries the link library"; exit 1; }
# The bindings with the runtime package alone, loading the name it installs.
/usr/bin/python3 -c '
import sys; sys.path.insert(0, sys.argv[1])
import zepra
library = zepra.Library()
assert library.raw.path == "libzepra.so.1", library.raw.path
assert library.crc(b"123456789") == 0x31C3
print("python: libzepra.so.1 from the runtime package")' "$bindings/python"
if [ -n "$csharp_example" ] && command -v mono >/dev/null; then
  output=$(mono "$csharp_example" 127.0.0.1 9 2>&1 || true)  # port 9: the approval fails
  grep -q '^library: libzepra.so.1$' <<<"$output" && grep -q 31C3 <<<"$output" ||
    { echo "the C# example did not load libzepra.so.1: $output"; exit 1; }
  echo "csharp: libzepra.so.1 from the runtime package"
fi

install_packages "$packages"/libzepra-dev_*.deb "$packages"/zepra-tools_*.deb \
  "$packages"/*-dbgsym_*.deb
flags=$(pkg-config --cflags --libs zepra | xargs)  # xargs: without pkg-config's spaces
[ "$flags" = "-lzepra" ] ||
  { echo "pkg-config gives '$flags': the system folders not dropped"; exit 1; }
# shellcheck disable=SC2046
gcc -Wall -Werror "$consumer/consumer.c" $(pkg-config --cflags --libs zepra) -o "$work/pc-consumer"
"$work/pc-consumer"
cmake -S "$consumer" -B "$work/cmake-consumer" -G Ninja -DCMAKE_C_COMPILER=gcc >/dev/null
cmake --build "$work/cmake-consumer" >/dev/null
"$work/cmake-consumer/consumer"
mkdir -p "$work/shlibdeps/debian"
echo "Source: consumer" >"$work/shlibdeps/debian/control"
depends=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O -e"$work/pc-consumer")
grep -q 'libzepra1 (>= ' <<<"$depends" ||
  { echo "dpkg-shlibdeps gave '$depends', no libzepra1"; exit 1; }
# The guide's Free Pascal step: the unit from the -dev package, linked with -lzepra.
if command -v fpc >/dev/null; then
  mkdir -p "$work/pascal"
  fpc -Mdelphi -Sew -vw -Fu/usr/share/zepra/bindings/pascal -FE"$work/pascal" \
    /usr/share/zepra/bindings/pascal/example.dpr >"$work/fpc.log" 2>&1 ||
    { cat "$work/fpc.log"; exit 1; }
  output=$("$work/pascal/example" 127.0.0.1 9 || true)  # port 9: the approval fails
  grep -q 31C3 <<<"$output" ||
    { echo "the Pascal example built from the -dev package failed: $output"; exit 1; }
  echo "pascal: the unit of libzepra-dev, linked with -lzepra"
fi
grep -q 31C3 <<<"$(zepra crc 313233343536373839)" || { echo "the installed zepra command failed"; exit 1; }
grep -q "zepra-host" <<<"$(zepra-host --version)" || { echo "zepra-host did not run"; exit 1; }
man -w DataProcess >/dev/null || { echo "no man page DataProcess(3)"; exit 1; }
build_id=$(readelf -n /usr/lib/*/libzepra.so.1 | sed -n 's/.*Build ID: //p')
[ -f "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" ] ||
  { echo "no debug file for the library's build id $build_id"; exit 1; }
echo "installed: ldconfig, pkg-config, find_package, dpkg-shlibdeps ($depends), tools, man3, debug file"
