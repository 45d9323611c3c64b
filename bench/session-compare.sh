#!/usr/bin/env bash
# Builds the optimised program and the benchmarks, then measures the whole
# worst-case session against wc -l. Arguments go to session_compare
# (--records N, --runs R, --sweep, --cpu C, --shape fe2-last|unshared|
# fe1-middle|rows300|first-list, --order sorted|shuffled).
# Every shape and order in turn: EWDECK_ALL_SHAPES=1.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
if [[ -n "${EWDECK_ALL_SHAPES:-}" ]]; then
  for shape in fe2-last unshared fe1-middle; do
    for order in sorted shuffled; do
      build/bench/bench/session_compare --shape "$shape" --order "$order" "$@"
    done
  done
  exit 0
fi
exec build/bench/bench/session_compare "$@"
