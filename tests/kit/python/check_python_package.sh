#!/usr/bin/env bash
# The Python package as an integrator gets it: a fresh virtual environment of Debian's
# python3 (with the system's site packages, for Debian's pytest), the wheel installed into
# it offline, mypy --strict over the installed package, then the package's tests against
# the simulators. Usage: check_python_package.sh <python3> <wheel> <tests dir>
# Environment: ZEPRA_LIBRARY, ZEPRA_HOST, ZEPRA_TERMINAL.
set -euo pipefail
python=$1
wheel=$2
tests=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zepra-python.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-deps "$wheel"
installed=$("$work/venv/bin/python" -c 'import zepra, os; print(os.path.dirname(zepra.__file__))')
case "$installed" in
  "$work"/venv/*) ;;
  *) echo "zepra imported from $installed, not from the virtual environment"; exit 1 ;;
esac
[ -f "$installed/py.typed" ] || { echo "the wheel lacks py.typed"; exit 1; }
(cd "$work" && "$work/venv/bin/python" -m mypy --strict --cache-dir "$work/mypy" -p zepra)
cd "$work"
"$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$tests"
