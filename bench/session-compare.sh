#!/usr/bin/env bash
# Builds the optimised program and the benchmarks, then measures the whole
# worst-case session against wc -l. Arguments go to session_compare
# (--records N, --runs R, --sweep, --cpu C).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec build/bench/bench/session_compare "$@"
