#!/usr/bin/env bash
# The benchmark's LibreOffice baseline is large, so it is installed only when the benchmark runs.
set -euo pipefail
command -v soffice >/dev/null && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends libreoffice-calc-nogui
