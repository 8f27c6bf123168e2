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
for variant in normal sanitize; do
  dir=build
  opts=()
  if [ $variant = sanitize ]; then dir=build-sanitize; opts=(-DSCANLET_SANITIZE=ON); fi
  echo "== building ($variant)"
  scripts/build.sh "$dir" "${opts[@]}"
  echo "== testing ($variant)"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" || status=1
done
exit $status
