#!/usr/bin/env bash
# Builds the optimised program and the benchmarks, then measures
# `ewdeck build --each-star` of a wide table of 100 stars against a build of
# one of them over the same list. Arguments go to each_star_compare
# (--records N, --rows N, --stars N, --runs R).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
exec build/bench/bench/each_star_compare "$@"
