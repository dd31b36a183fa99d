# Bash completion for zepra, zepra-host and zepra-terminal: subcommands, options, and the
# values some options take. Installed as completions/<program> for each of the three.

_zepra_words() {
  # The candidates for the word being completed.
  COMPREPLY=($(compgen -W "$1" -- "${COMP_WORDS[COMP_CWORD]}"))
}

_zepra_value_of() {
  # Values of options that take a fixed set; files for those that name one; 1 when the
  # previous word is no such option.
  case $1 in
    --transcript-format) _zepra_words "text json" ;;
    --parity) _zepra_words "N O E M S" ;;
    --stop) _zepra_words "1 1.5 2" ;;
    --baud) _zepra_words "${2:-}" ;;
    --transcript | --scenario | --script | --replay | --ports-file | --path-file | \
      --inbox | --outbox | --device | --tap | --pcap)
      COMPREPLY=($(compgen -f -- "${COMP_WORDS[COMP_CWORD]}")) ;;
    *) return 1 ;;
  esac
  return 0
}

_zepra() {
  local commands="approve framed send-file receive-file ping crc lrc hangul card serial doctor"
  local tapped="--port --host --transcript --transcript-format --pcap --direct --json"
  if [ "$COMP_CWORD" -eq 1 ]; then
    _zepra_words "$commands --help --help-all --version"
    return
  fi
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  _zepra_value_of "$previous" \
    "110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 128000 256000" && return
  local options
  case ${COMP_WORDS[1]} in
    approve | framed) options="$tapped --show-card-data" ;;
    send-file | receive-file) options="$tapped --prefix --spec --no-progress" ;;
    ping) options="--timeout --json" ;;
    crc) options="--text --verify --show-card-data --json" ;;
    lrc) options="--hex --show-card-data --json" ;;
    hangul) options="--from-johab --show-card-data --json" ;;
    card) options="--key --show-card-data --json scramble unscramble" ;;
    serial)
      options="--port --baud --bits --parity --stop --max --hex --show-card-data --json
               open write read exchange write-block read-block read-comm wait" ;;
    doctor)
      options="--host --approval-port --framed-port --settlement-port --approval-request
               --framed-request --com --baud --bits --parity --stop --probe --timeout
               --no-ping --json" ;;
    *) return ;;
  esac
  case ${COMP_WORDS[COMP_CWORD]} in
    -* | "") _zepra_words "$options --help" ;;
    *) [[ ${COMP_WORDS[1]} == send-file || ${COMP_WORDS[1]} == receive-file ]] &&
         COMPREPLY=($(compgen -f -- "${COMP_WORDS[COMP_CWORD]}")) ||
         _zepra_words "$options" ;;
  esac
}

_zepra_host() {
  _zepra_value_of "${COMP_WORDS[COMP_CWORD - 1]}" && return
  _zepra_words "--approval-port --framed-port --settlement-port --approval-forward
    --framed-forward --settlement-forward --forward --replay --address --inbox --outbox
    --transcript --transcript-format --pcap --show-card-data --ports-file --connections
    --scenario --version --help
    --approve --decline --reply --delay --drop-at --no-eot --no-enq --nak --bad-check
    --ft09 --fr09"
}

_zepra_terminal() {
  _zepra_value_of "${COMP_WORDS[COMP_CWORD - 1]}" \
    "1200 2400 4800 9600 19200 38400 57600 115200" && return
  _zepra_words "--device --tap --baud --reply --script --scenario --path-file --transcript
    --transcript-format --pcap --show-card-data --version --help --no-ack --delay --nak
    --no-etx --lrc --bad-lrc
    --garbage --drop-after"
}

complete -F _zepra zepra
complete -F _zepra_host zepra-host
complete -F _zepra_terminal zepra-terminal
