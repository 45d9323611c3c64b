#!/usr/bin/env bash
# Builds the optimised program and the benchmarks, then measures the whole
# ewdeck convert of a generated extract against wc -l. Arguments go to
# convert_compare (--lines N, --runs R, --all-cpus, --long, --air, --keep).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec build/bench/bench/convert_compare "$@"
