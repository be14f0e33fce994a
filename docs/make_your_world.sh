#!/usr/bin/env bash
# Makes docs/your_world.png, the README's picture of what a conversion does:
# the city panorama, the map's upright preview and the teapot mirroring that
# map in a real window on a virtual display, side by side.
#   docs/make_your_world.sh        (CMAKE_BUILD_PARALLEL_LEVEL limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build -G Ninja -DTGA_WERROR=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build --target make_panorama make_map sphere_map >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/make_panorama --scene city "$work/city.png"
build/tools/make_map --from "$work/city.png" --preview "$work/preview.png" "$work/map.tga"
/usr/bin/python3 tests/window/screenshot.py build/viewer/sphere_map "$work" "$work/teapot.png"
/usr/bin/python3 docs/compose_your_world.py "$work/city.png" "$work/preview.png" "$work/teapot.png" \
  docs/your_world.png
