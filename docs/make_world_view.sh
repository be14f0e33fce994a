#!/usr/bin/env bash
# Makes docs/world_view.png, the README's picture of world_view: the city
# panorama around the mirrored teapot, in a real window on a virtual display.
#   docs/make_world_view.sh        (CMAKE_BUILD_PARALLEL_LEVEL limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build -G Ninja -DTGA_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build --target make_panorama world_view >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/make_panorama --scene city "$work/city.png"
/usr/bin/python3 tests/window/screenshot.py --view build/world_view/world_view "$work" \
  docs/world_view.png city.png --yaw 25 --pitch 8
