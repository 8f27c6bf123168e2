#!/usr/bin/env bash
# The five programs keep the same command-line habits, started by a full path as a user or a
# script starts them: a usage line with the program's name, help without Qt's own options, the
# version, and for the four tools exit status 2 with "Try 'NAME --help'." after an unknown option
# or command.   command-lines.sh SCANLET SCANLET-CLI SCANLET-DB SCANLET-REPORT CS1504-SIM
set -uo pipefail
[ $# = 5 ] || { echo "usage: command-lines.sh SCANLET SCANLET-CLI SCANLET-DB SCANLET-REPORT CS1504-SIM"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No display: the window's --help and --version need none. A configuration of their own.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work" \
  "$@" >"$work/out" 2>"$work/err" </dev/null; echo $? >"$work/status"; }
status=0
fail() { echo "$name: $*"; sed 's/^/  | /' "$work/err" | head -5; status=1; }

for program in "$@"; do
  name=$(basename "$program")
  run "$program" --help
  [ "$(cat "$work/status")" = 0 ] || fail "--help ends with status $(cat "$work/status")"
  head -n 1 "$work/out" | grep -q "^Usage: $name " || fail "--help's usage line is not \"Usage: $name ...\": $(head -n 1 "$work/out")"
  grep -q -e 'Qt specific' -e '--help-all' "$work/out" && fail "--help offers Qt's own options"
  grep -q -- '-h, --help' "$work/out" || fail "--help does not list -h, --help"
  cp "$work/out" "$work/help"
  run "$program" --version
  grep -qx "$name [0-9]*\.[0-9]*\.[0-9]*" "$work/out" || fail "--version prints \"$(cat "$work/out")\""
  [ "$name" = scanlet ] && continue  # the window leaves unknown options to Qt (-platform, -display, ...)
  grep -q 'Exit status' "$work/help" || fail "--help documents no exit status"

  run "$program" --no-such-option
  [ "$(cat "$work/status")" = 2 ] || fail "an unknown option ends with status $(cat "$work/status"), not 2"
  grep -qx "$name: Unknown option 'no-such-option'." "$work/err" || fail "an unknown option is not named"
  [ "$(tail -n 1 "$work/err")" = "Try '$name --help'." ] || fail "no \"Try '$name --help'.\" after an unknown option"
  [ -s "$work/out" ] && fail "a usage error printed on standard output"
  case $name in scanlet-cli | scanlet-db)
    run "$program" frobnicate
    [ "$(cat "$work/status")" = 2 ] || fail "an unknown command ends with status $(cat "$work/status"), not 2"
    grep -q "^$name: unknown command 'frobnicate'" "$work/err" || fail "an unknown command is not named as such"
    [ "$(tail -n 1 "$work/err")" = "Try '$name --help'." ] || fail "no \"Try '$name --help'.\" after an unknown command"
  esac
done
[ $status = 0 ] && echo "the command lines of $# programs keep the same habits"
exit $status
