#!/usr/bin/env bash
# Runs the binding examples against the host simulator, as an integrator's first session
# does: zepra-host on 127.0.0.1 (a port the system picks), then each example's CRC and
# approval call. Usage: examples_against_simulator.sh <zepra-host> <example command>...
# where each example command is one argument, run with "<host> <port>" appended; one that
# starts with "korean:" must print the reply's Korean text (code page 949 decoded).
set -euo pipefail
host_program=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/zepra-examples.XXXXXX")
host_pid=
cleanup() {
  if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$host_program" --approval-port 0 --ports-file "$work/ports" --connections $# \
  --transcript "$work/transcript" &
host_pid=$!
for _ in $(seq 100); do  # at most 10 s for the simulator to listen
  [ -s "$work/ports" ] && grep -q '^approval=' "$work/ports" && break
  sleep 0.1
done
port=$(sed -n 's/^approval=//p' "$work/ports")
[ -n "$port" ] || { echo "zepra-host did not start"; exit 1; }

for example in "$@"; do
  korean=
  case "$example" in korean:*) korean=1; example=${example#korean:} ;; esac
  echo "== $example 127.0.0.1 $port"
  # shellcheck disable=SC2086
  output=$(timeout 60 $example 127.0.0.1 "$port") || { echo "$output"; echo "FAILED: $example"; exit 1; }
  echo "$output"
  grep -q "31C3" <<<"$output" || { echo "FAILED: no CRC 31C3"; exit 1; }
  grep -q "reply" <<<"$output" || { echo "FAILED: no reply"; exit 1; }
  [ -z "$korean" ] || grep -q "reply: .*정상승인" <<<"$output" ||
    { echo "FAILED: the reply's Korean text is not printed right"; exit 1; }
done
