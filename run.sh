#!/usr/bin/env bash
# Builds everything, makes the environment map in run/ and starts the demo
# there; arguments go to the demo. Without a display it runs the demo on a
# virtual one, saves a screenshot to run/screenshot.png and ends.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DTGA_WERROR=ON >/dev/null
cmake --build build
mkdir -p run
build/tools/make_map run/map.tga

if [ -n "${DISPLAY:-}" ]; then
  cd run
  exec ../build/viewer/sphere_map "$@"
fi
echo "no DISPLAY: running the demo on a virtual display"
exec /usr/bin/python3 tests/window/screenshot.py build/viewer/sphere_map run run/screenshot.png "$@"
