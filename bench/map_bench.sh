#!/usr/bin/env bash
# make_map beside Hugin's nona (installed here if missing) and make_map at
# scale: builds the tools in build-bench/, makes the photo-like panoramas
# once (kept in build-bench/map_bench/inputs, about 1 GB) and prints the
# tables (about 8 minutes, the first run 3 more for the pictures). Run by
# hand on a quiet machine, not pinned itself: it pins the 2-core runs to
# cores 10 and 11 (--cores) and runs the rest on all cores. Options go to
# bench/map_bench.py, e.g. --rounds 3, --sizes 256, --skip-scale.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
if ! dpkg-query -W -f='${Status}' hugin-tools 2>/dev/null | grep -q 'install ok installed'; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y hugin-tools
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target make_map make_bench_panorama decode_picture >/dev/null
exec /usr/bin/python3 bench/map_bench.py build-bench build-bench/map_bench "$@"
