#!/usr/bin/env bash
# The bash completion of the five programs: it offers their commands and options (every one
# that their --help lists), COM1...COM16, option values and report definition names.
#   completion.sh COMPLETION REPORTS_DIR SCANLET SCANLET-CLI SCANLET-DB SCANLET-REPORT CS1504-SIM
set -uo pipefail
completion=$(realpath "$1") reports=$(realpath "$2")
shift 2
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done
bash -n "$completion" || exit 1
# shellcheck source=/dev/null
source "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$reports"/*.rpt "$work"/
cd "$work" || exit 1
status=0

# The completion of the last word, one answer a line; the line as typed is LINE, or the words.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=${LINE:-"$*"} COMP_POINT=${#COMP_LINE}
  local function
  function=$(complete -p "$1" | sed 's/.* -F \([^ ]*\) .*/\1/')
  COMPREPLY=()
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}
expect() {  # expect WORD... :: ANSWER...: each answer is among those offered for the last word
  local words=() answer offered
  while [ "$1" != :: ]; do words+=("$1"); shift; done
  shift
  offered=$(offers "${words[@]}")
  for answer in "$@"; do
    grep -qxF -- "$answer" <<<"$offered" ||
      { echo "'${words[*]}<TAB>' does not offer '$answer' (offers: $(tr '\n' ' ' <<<"$offered"))"; status=1; }
  done
}

expect scanlet-cli "" :: doctor info download watch erase get-time set-time --port
expect scanlet-cli --port C :: COM1 COM9 COM16
[ "$(offers scanlet-cli --port COM | wc -l)" -ge 16 ] || { echo "--port does not offer COM1...COM16"; status=1; }
expect scanlet-cli --port COM1 download --d :: --duplicates
expect scanlet-cli download --duplicates "" :: keep skip
expect scanlet-cli --into "" :: scanlet
expect scanlet-db "" :: init info alias downloads
expect scanlet-cli --port a :: all
expect scanlet-cli --port COM1 watch --ex :: --exec --exec-time-limit
expect scanlet-db --alias s :: scanlet
expect scanlet-db import x.csv --duplicates "" :: keep skip
expect scanlet-db import x.csv --columns n :: number number,type,timestamp
expect scanlet-db restore b.db --y :: --yes
expect scanlet-db catalogue "" :: import show clear
expect scanlet-db catalogue import x.csv --columns b :: barcode,name,expected
expect scanlet-report "" :: "barcode report.rpt" "barcode export.rpt"
expect scanlet-report 'barcode\ r' :: "barcode report.rpt"
expect scanlet-report '"barcode o' :: "barcode only export.rpt"
expect cs1504-sim --fault tr :: truncate:upload
# bash reads "nak:up" as "nak", ":" and "up" where a colon breaks words, and replaces "up" alone.
COMP_WORDBREAKS=${COMP_WORDBREAKS:-$' \t\n"\'><=;|&(:'}
[[ $COMP_WORDBREAKS == *:* ]] || COMP_WORDBREAKS+=:
LINE="cs1504-sim --fault nak:up" expect cs1504-sim --fault nak : up :: upload
expect scanlet --v :: --version

# The build tree's scanlet-report reads the source tree's definitions: so does its completion,
# from a folder that holds none.
scanlet_report=${programs[3]}
(
  cd "$(mktemp -d)" || exit 1
  COMP_WORDS=("$scanlet_report" "") COMP_CWORD=1
  COMPREPLY=()
  _scanlet_report "$scanlet_report" "" "$scanlet_report"
  printf '%s\n' "${COMPREPLY[@]}" | grep -xF "barcode count.rpt" >/dev/null
) || { echo "the build tree's scanlet-report is not offered the source tree's definitions"; status=1; }

# Every option a program's --help lists is offered where it belongs.
contexts() {
  case $1 in
    scanlet-cli) printf '%s\n' "scanlet-cli -" "scanlet-cli --port COM1 download -" "scanlet-cli --port COM1 watch -" ;;
    scanlet-db) printf '%s\n' "scanlet-db -" "scanlet-db alias x -" "scanlet-db import -" "scanlet-db restore -" \
      "scanlet-db catalogue import x.csv -" "scanlet-db find -" "scanlet-db downloads -" ;;
    *) printf '%s\n' "$1 -" ;;
  esac
}
for program in "${programs[@]}"; do
  name=$(basename "$program")
  offered=$(contexts "$name" | while IFS= read -r line; do read -ra words <<<"$line"; offers "${words[@]}"; done | sort -u)
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)
  for option in $(grep -o '^ *\(-[a-z], \)\?--[a-z-]*' <<<"$help" | grep -o -- '--[a-z-]*' | sort -u); do
    grep -qxF -- "$option" <<<"$offered" || { echo "$name: the completion does not offer $option"; status=1; }
  done
  # And every command that its --help lists under "Commands:".
  commands=$(offers "$name" "")
  for command in $(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -o '^  [a-z][a-z-]*'); do
    grep -qxF -- "$command" <<<"$commands" || { echo "$name: the completion does not offer the command $command"; status=1; }
  done
done
[ $status = 0 ] && echo "the completion offers the commands, options and values of $# programs"
exit $status
