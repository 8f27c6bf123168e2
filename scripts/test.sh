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

# The scanner's answer parser under libFuzzer (clang), briefly, from the seed corpus.
echo "== fuzzing the answer parser"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSCANLET_FUZZ=ON -DSCANLET_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_answer_parser
mkdir -p build-fuzz/corpus
if ! build-fuzz/fuzz/fuzz_answer_parser -max_total_time=30 -artifact_prefix=build-fuzz/ \
    build-fuzz/corpus fuzz/corpus 2>build-fuzz/fuzz.log; then
  tail -n 40 build-fuzz/fuzz.log
  echo "The fuzzer found an input that breaks the parser (build-fuzz/crash-*): add it to" \
    "tests/csp2/parser-regressions/ and fix the parser." >&2
  status=1
fi
tail -n 1 build-fuzz/fuzz.log
exit $status
