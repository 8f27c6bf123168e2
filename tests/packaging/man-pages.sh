#!/usr/bin/env bash
# Each program's manual page: there, compressed, read by man without a warning (as lintian reads
# it), with a NAME line that whatis can use, naming every option that its --help lists and
# describing every command.
#   man-pages.sh MAN_DIR SCANLET SCANLET-CLI SCANLET-DB SCANLET-REPORT CS1504-SIM
set -uo pipefail
man_dir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for program in "$@"; do
  name=$(basename "$program")
  page=$man_dir/$name.1.gz
  if [ ! -s "$page" ]; then echo "$name: no manual page $page"; status=1; continue; fi
  gzip -t "$page" || { echo "$name: $page is not gzip"; status=1; continue; }
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null 2>"$work/warnings"
  if [ -s "$work/warnings" ]; then echo "$name: man warns:"; sed 's/^/  | /' "$work/warnings"; status=1; fi
  MANWIDTH=200 man -l "$page" 2>/dev/null | col -b >"$work/text"
  # grep reads its whole input here: under pipefail a -q that stops early gives its writer SIGPIPE.
  grep -A1 '^NAME' "$work/text" | grep "^ *$name - ." >/dev/null || { echo "$name: its NAME line is not \"$name - ...\""; status=1; }
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)
  for option in $(grep -o '^ *\(-[a-z], \)\?--[a-z-]*' <<<"$help" | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$option\b" "$work/text" || { echo "$name: the manual page does not name $option"; status=1; }
  done
  # Every command that --help lists under "Commands:" has its entry under COMMANDS.
  for command in $(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -o '^  [a-z][a-z-]*'); do
    sed -n '/^COMMANDS/,/^[A-Z]/p' "$work/text" | grep "^       $command\b" >/dev/null ||
      { echo "$name: the manual page's COMMANDS does not describe $command"; status=1; }
  done
done
[ $status = 0 ] && echo "the manual pages of $# programs read cleanly and name every option"
exit $status
