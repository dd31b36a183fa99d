#!/usr/bin/env bash
# The bash completion against the programs' own help: every option that a program's help
# names is offered, and a few completions come out as a user types them.
# Usage: completion_test.sh <completion script> <zepra> <zepra-host> <zepra-terminal>
set -euo pipefail
script=$1 zepra=$2 host=$3 terminal=$4
# shellcheck disable=SC1090
source "$script"

# complete_words WORD...: the candidates for the last word of the line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function"
  printf '%s\n' "${COMPREPLY[@]}"
}

failures=0
expect_offered() {  # PROGRAM_WORDS... -- OPTIONS...
  local words=() option
  while [ "$1" != "--" ]; do words+=("$1"); shift; done
  shift
  if [ $# -eq 0 ]; then  # a help that failed or went elsewhere, not one without options
    echo "FAILED: no options in the help of ${words[*]}"
    failures=$((failures + 1))
  fi
  local offered
  offered=$(complete_words "${words[@]}" "")
  for option in "$@"; do
    if ! grep -qx -- "$option" <<<"$offered"; then
      echo "FAILED: ${words[*]} does not offer $option"
      failures=$((failures + 1))
    fi
  done
}

# The options of each help text, but the placeholder "--name" of the settings lines.
options_of() { grep -oE -- '--[a-z0-9-]+' | grep -vx -- '--name' | sort -u; }

expect_offered zepra-host -- $("$host" --help | options_of)
expect_offered zepra-terminal -- $("$terminal" --help | options_of)
for command in approve framed send-file receive-file ping crc lrc hangul card serial doctor; do
  expect_offered zepra "$command" -- $("$zepra" "$command" --help | options_of)
done
# The settings lines of the simulators ("  nak N", "  approve | decline") are options too.
settings_of() {
  sed -n 'h; s/^  \([a-z][a-z0-9-]*\)[ |].*/--\1/p; g; s/^  [a-z-]* | \([a-z-]*\) .*/--\1/p'
}
expect_offered zepra-host -- $("$host" --help | settings_of)
expect_offered zepra-terminal -- $("$terminal" --help | settings_of)

check() {  # EXPECTED WORDS...
  local expected=$1
  shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ')
  if [ "$got" != "$expected" ]; then
    echo "FAILED: '$*' gave '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}
check "approve " zepra ap
check "--show-card-data " zepra approve --sh
check "text json " zepra framed --transcript-format ""
check "--approval-port --approval-forward --approve " zepra-host --appr
check "--tap " zepra-terminal --ta

[ "$failures" -eq 0 ] && echo "completion: every option of the help texts is offered"
exit "$failures"
