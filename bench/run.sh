#!/usr/bin/env bash
# Builds the reader's benchmark in build-bench/ and runs it: the first decode
# (fresh processes, 2 s apart: about 9 minutes), then the loop beside Pillow,
# then both tables. Run by hand, on a quiet core if the machine is shared
# (e.g. taskset -c 12 bench/run.sh). Extra arguments go to the benchmark,
# e.g. --first-decode-rounds=0 (the loop alone), --benchmark_filter='photo'.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target tga_bench >/dev/null
exec build-bench/bench/tga_bench --benchmark_repetitions=5 --benchmark_min_time=0.1 \
  --benchmark_report_aggregates_only=true "$@"
