#!/usr/bin/env bash
# Builds the optimised program and the benchmarks, then measures a 300-row
# `ewdeck build` against a one-line session over the same list. Arguments go
# to build_compare (--records N, --rows N, --runs R, --shape fe2-last|
# unshared|fe1-middle|rows300|first-list, --order sorted|shuffled).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec build/bench/bench/build_compare "$@"
