#!/usr/bin/env bash
# Builds the reader's benchmark in build-bench/ and runs it: medians over
# repetitions, then the side-by-side table. Extra arguments go to the
# benchmark, e.g. --benchmark_filter='photo' or --benchmark_repetitions=9.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target tga_bench >/dev/null
exec build-bench/bench/tga_bench --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true "$@"
