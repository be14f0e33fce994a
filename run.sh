#!/usr/bin/env bash
# Builds everything, makes the environment map in run/ and starts the demo
# there. Without a display it runs the demo on a virtual one, saves a
# screenshot to run/screenshot.png and ends.
#   ./run.sh [GLUT options]
#   ./run.sh --map PICTURE [make_map options] [-- GLUT options]
#   ./run.sh --map FACE1 ... FACE6|FOLDER [make_map options] [-- GLUT options]
# Without --map every argument goes to the demo, and the map shows our
# made-up world. With --map the map is converted from PICTURE, a picture of
# the surroundings (a 360-degree panorama, a cube cross, an angular map or a
# mirror-ball photo: PNG, JPEG, TGA, Radiance HDR or OpenEXR), or from a
# cube's six face files or the folder holding them; the words after it up
# to -- go to make_map (the other five faces, --projection, --exposure,
# --yaw, --size, --preview, ...; names relative to where run.sh was
# started), the words after -- to the demo.
set -euo pipefail
picture=
make_map_options=()
if [ "${1:-}" = --map ]; then
  if [ $# -lt 2 ] || [ -z "$2" ]; then
    echo "usage: ./run.sh [--map PICTURE|FACE1 ... FACE6|FOLDER [make_map options] [--]] [GLUT options]" >&2
    exit 2
  fi
  picture=$2
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    make_map_options+=("$1")
    shift
  done
  if [ $# -gt 0 ]; then shift; fi  # the --
fi
started_in=$PWD
cd "$(dirname "$0")"
tools/install-deps.sh demo
# The demo alone: the tests and their tools are ./test.sh's.
cmake -S . -B build -G Ninja -DTGA_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build
mkdir -p run
root=$PWD
if [ -n "$picture" ]; then
  # From where run.sh was started, so that the user's names mean what they
  # said; the map's name is run.sh's own: a --output, --from or OUT.tga of
  # the user's is refused as given twice.
  (cd "$started_in" && "$root/build/tools/make_map" --output="$root/run/map.tga" \
     --from="$picture" ${make_map_options[@]+"${make_map_options[@]}"})
else
  build/tools/make_map run/map.tga
fi

if [ -n "${DISPLAY:-}" ]; then
  cd run
  exec ../build/viewer/sphere_map "$@"
fi
echo "no DISPLAY: running the demo on a virtual display"
exec /usr/bin/python3 tests/window/screenshot.py build/viewer/sphere_map run run/screenshot.png "$@"
