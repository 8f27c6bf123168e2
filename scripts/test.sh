#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: once as built for users, once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One PostgreSQL server serves both runs; the database layer's suites run against it too.
. scripts/with-postgres.sh
pg_start
trap pg_stop EXIT

status=0
# Every tracked C++ file follows .clang-format; a file that does not fails the run.
echo "== checking the format"
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file --dry-run --Werror; then
  echo "Format these files with: clang-format -i FILE (the tree's .clang-format)." >&2
  status=1
fi

# The sanitizer tree is built with CMake's default generator (Unix Makefiles), the normal one
# with Ninja, so a plain `cmake -B DIR && cmake --build DIR` keeps working with either.
for variant in normal sanitize; do
  dir=build
  opts=()
  generator=Ninja
  if [ $variant = sanitize ]; then dir=build-sanitize; opts=(-DSCANLET_SANITIZE=ON); generator=default; fi
  echo "== building ($variant)"
  SCANLET_GENERATOR=$generator scripts/build.sh "$dir" "${opts[@]}"
  echo "== testing ($variant)"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" || status=1
done

# The fuzz targets under libFuzzer (clang), briefly, from their seeds, side by side: the answer
# parser for 30 s; the read loop with its deadlines, the window's packet slicing and the CSV and
# XLSX writers for 20 s each.
echo "== fuzzing"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSCANLET_FUZZ=ON -DSCANLET_BUILD_TESTS=OFF >/dev/null
targets=(answer-parser answer-reader packet-slicing csv-writer xlsx-writer)
cmake --build build-fuzz --target $(printf 'fuzz_%s ' "${targets[@]//-/_}") >/dev/null
pids=()
for target in "${targets[@]}"; do
  seconds=20 seeds=fuzz/seeds/$target
  if [ "$target" = answer-parser ]; then seconds=30 seeds=fuzz/corpus; fi
  mkdir -p "build-fuzz/corpus-$target"
  build-fuzz/fuzz/"fuzz_${target//-/_}" -max_total_time=$seconds -timeout=10 -artifact_prefix="build-fuzz/$target-" \
    "build-fuzz/corpus-$target" "$seeds" >"build-fuzz/$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "$target: $(tail -n 1 "build-fuzz/$target.log")"
  else
    tail -n 40 "build-fuzz/$target.log"
    kept=tests/fuzz/regressions/$target
    [ "$target" = answer-parser ] && kept=tests/csp2/parser-regressions
    echo "The fuzzer found an input that breaks $target (build-fuzz/$target-crash-*): add it to $kept/ and fix" \
      "the fault." >&2
    status=1
  fi
done
exit $status
