#!/usr/bin/env bash
# Builds the reader's benchmark from this tree (in build-bench/) and from an
# older commit (in a temporary folder; default 6cc92a2, the reader with its
# huge-page logic and row-by-row reads) and times the two side by side with
# bench/before_after.py, whose options follow the commit, e.g.
#   taskset -c 12,13 bench/before_after.sh 6cc92a2 --rounds=5 --loops=3
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:-6cc92a2}
shift || true
tools/install-deps.sh test
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
git archive "$old" | tar -x -C "$folder"
cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$folder/build" --target tga_bench >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target tga_bench >/dev/null
/usr/bin/python3 bench/before_after.py "$folder/build/bench/tga_bench" build-bench/bench/tga_bench "$@"
