#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# With Ninja, unless SCANLET_GENERATOR names another generator; SCANLET_GENERATOR=default leaves
# the choice to CMake (Unix Makefiles), as a plain `cmake -B DIR` does. SCANLET_TARGETS, when
# set, names the targets to build (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
generator=${SCANLET_GENERATOR:-Ninja}
generator_options=()
wanted=$generator
if [ "$generator" = default ]; then
  wanted=${CMAKE_GENERATOR:-Unix Makefiles}
else
  generator_options=(-G "$generator")
fi
# CMake refuses to switch a tree's generator, so a tree made with another one is configured afresh.
if [ -f "$dir/CMakeCache.txt" ] && [ "$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")" != "$wanted" ]; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S . -B "$dir" "${generator_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# shellcheck disable=SC2086 # the targets are words
cmake --build "$dir" -j "$(nproc)" ${SCANLET_TARGETS:+--target $SCANLET_TARGETS}
