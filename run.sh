#!/usr/bin/env bash
# Builds everything, makes the environment map in run/ and starts the demo
# there; arguments go to the demo. With --map PICTURE the map is converted
# from that picture of the surroundings (a 360-degree panorama, a cube
# cross, an angular map or a mirror-ball photo: PNG, JPEG, TGA or Radiance
# HDR) instead of showing our made-up world. Without a display it runs the
# demo on a virtual one, saves a screenshot to run/screenshot.png and ends.
#   ./run.sh [--map PICTURE] [GLUT options]
set -euo pipefail
picture=
if [ "${1:-}" = --map ]; then
  if [ $# -lt 2 ]; then
    echo "usage: ./run.sh [--map PICTURE] [GLUT options]" >&2
    exit 2
  fi
  picture=$2
  case $picture in /*) ;; *) picture=$PWD/$picture ;; esac
  shift 2
fi
cd "$(dirname "$0")"
tools/install-deps.sh demo
cmake -S . -B build -G Ninja -DTGA_WERROR=ON >/dev/null
cmake --build build
mkdir -p run
if [ -n "$picture" ]; then
  build/tools/make_map --from "$picture" run/map.tga
else
  build/tools/make_map run/map.tga
fi

if [ -n "${DISPLAY:-}" ]; then
  cd run
  exec ../build/viewer/sphere_map "$@"
fi
echo "no DISPLAY: running the demo on a virtual display"
exec /usr/bin/python3 tests/window/screenshot.py build/viewer/sphere_map run run/screenshot.png "$@"
