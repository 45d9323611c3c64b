#!/usr/bin/env bash
# Builds the optimised program and the benchmarks, then measures ewdeck check
# and ewdeck find against wc -l on a generated list. Arguments go to
# tools_compare (--records N, --runs R).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec build/bench/bench/tools_compare "$@"
