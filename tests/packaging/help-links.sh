#!/usr/bin/env bash
# Every page of the help is compiled into scanlet.chm and every link between pages lands.
#   help-links.sh HELP_DIR
set -euo pipefail
cd "$1"
status=0
files=$(sed -n '/^\[FILES\]/,/^\[/p' scanlet.hhp | grep -v '^\[' | grep -v '^$')
for page in *.html *.css; do
  grep -qxF "$page" <<<"$files" || { echo "$page is not in scanlet.hhp's [FILES]"; status=1; }
done
for page in *.html; do
  for link in $(grep -o 'href="[^"#:]*\(#[^"]*\)\?"' "$page" | cut -d'"' -f2); do
    target=${link%%#*} anchor=${link#*#}
    [ "$anchor" = "$link" ] && anchor=
    [ -f "$target" ] || { echo "$page links to a missing $target"; status=1; continue; }
    if [ -n "$anchor" ] && ! grep -q "id=\"$anchor\"" "$target"; then
      echo "$page links to a missing anchor $link"; status=1
    fi
  done
done
[ $status = 0 ] && echo "help: every page compiled, every link lands"
exit $status
