#!/usr/bin/env bash
# The viewer's world held in memory, on two pinned cores (--cores, default
# 10,11): the maps made again for new views at 256, full and quick, and the
# background's panorama, from 2048 x 1024 and 8192 x 4096 JPEGs (Google
# Benchmark, medians of 9 repetitions); then the start-up for the 8192 x
# 4096 JPEG beside make_map --from alone, in fresh processes
# (bench/held_world_start.py, 9 rounds). Builds in build-bench/; the
# pictures are kept in build-bench/held_world/. About 2 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
cores=10,11
if [ "${1:-}" = --cores ]; then
  cores=$2
  shift 2
fi
tools/install-deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target held_world_bench held_world_start make_map make_bench_panorama >/dev/null
mkdir -p build-bench/held_world
picture=build-bench/held_world/panorama-8192.jpg
[ -f "$picture" ] || build-bench/bench/make_bench_panorama 8192 4096 "$picture"
taskset -c "$cores" build-bench/bench/held_world_bench --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true "$@"
echo
/usr/bin/python3 bench/held_world_start.py build-bench "$picture" --cores "$cores"
