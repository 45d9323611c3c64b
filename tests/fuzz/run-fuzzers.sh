#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS each (default
# 60), starting from its committed seed corpus. Exits non-zero when any target
# found something: the input is kept as build/fuzz/findings/<target>-crash-...
# and the target's log as build/fuzz/logs/<target>.log.
#
#   tests/fuzz/run-fuzzers.sh [SECONDS]
#
# FUZZ_WORKERS=N runs each target in N processes at once (libFuzzer's -fork),
# for longer runs on several cores. New inputs go to build/fuzz/corpus/, never
# into the committed seeds.
set -euo pipefail

seconds=${1:-60}
workers=${FUZZ_WORKERS:-1}
case "$seconds$workers" in
  *[!0-9]*) echo "usage: $0 [SECONDS]  (FUZZ_WORKERS a count)" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

build="$root/build/fuzz"
mkdir -p "$build/findings" "$build/logs"
passed=0
failed=0
for seeds in "$root"/tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  binary="$build/tests/fuzz/${target}_fuzzer"
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/logs/$target.log"
  fork=()
  [ "$workers" -gt 1 ] && fork=(-fork="$workers")
  status=0
  "$binary" "${fork[@]}" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$work" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov.*/\1/p' "$log" | tail -1)  # -fork
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz $target: ${seconds}s x $workers, ${runs:-?} inputs, no finding"
  else
    failed=$((failed + 1))
    echo "fuzz $target: FINDING (status $status), log $log" >&2
    grep -v '^    #' "$log" | tail -n 25 >&2
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
