#!/usr/bin/env bash
# Builds the optimised program and the benchmarks, then measures ewdeck check
# and ewdeck find against wc -l on a generated list. Arguments go to
# tools_compare (--records N, --runs R, --all-cpus, --shape fe2-last|unshared|
# fe1-middle|rows300|first-list, --order sorted|shuffled, --rows N).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec build/bench/bench/tools_compare "$@"
