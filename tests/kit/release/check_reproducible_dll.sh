#!/usr/bin/env bash
# Builds ZEPRA.dll and its import libraries a second time from a copy of the source tree at
# another path, in another build directory, and checks that the DLL, its debug file,
# ZEPRA.lib and libzepra.dll.a come out byte for byte as in the build under test: no time
# stamp and no build path reaches them.
# Usage: check_reproducible_dll.sh <source dir> <built ZEPRA.dll> <cmake> <configure args...>
set -euo pipefail
source_dir=$1
built=$2
cmake=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/zepra-reproduce.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy="$work/another/checkout"
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -

"$cmake" -S "$copy" -B "$work/elsewhere" -G Ninja -DZEPRA_BUILD_TESTS=OFF "$@" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/elsewhere" --target zepra zepra_import_library >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }

status=0
tree=$(dirname "$(dirname "$built")")
for file in bin/ZEPRA.dll bin/ZEPRA.dll.debug lib/ZEPRA.lib lib/libzepra.dll.a; do
  if cmp -s "$work/elsewhere/$file" "$tree/$file"; then
    echo "$file: identical in both builds ($(wc -c <"$work/elsewhere/$file") bytes)"
  else
    echo "FAIL: $file differs between two builds of the same sources"
    cmp "$work/elsewhere/$file" "$tree/$file" | head -n 3 || true
    status=1
  fi
done
exit $status
