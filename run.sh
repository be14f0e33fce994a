#!/usr/bin/env bash
# Builds everything, makes the environment map in run/ and starts the demo
# there; or, with --view, starts world_view on your pictures. Without a
# display it runs the program on a virtual one, saves a screenshot to
# run/screenshot.png and ends.
#   ./run.sh --view PICTURE... [world_view options] [-- GLUT options]
#   ./run.sh [GLUT options]
#   ./run.sh --map PICTURE [make_map options] [-- GLUT options]
#   ./run.sh --map FACE1 ... FACE6|FOLDER [make_map options] [-- GLUT options]
# With --view every word after it goes to world_view as it is, run where
# run.sh was started (see world_view --help).
# Without --map every argument goes to the demo, and the map shows our
# made-up world. With --map the map is converted from PICTURE, a picture of
# the surroundings (a 360-degree panorama, a cube cross, an angular map or a
# mirror-ball photo: PNG, JPEG, TGA, Radiance HDR or OpenEXR), or from a
# cube's six face files or the folder holding them; the words after it up
# to -- go to make_map (the other five faces, --projection, --exposure,
# --yaw, --size, --preview, ...; names relative to where run.sh was
# started; with --help or --version only make_map's text is shown), the
# words after -- to the demo.
set -euo pipefail
usage="usage: ./run.sh [--view PICTURE... | --map PICTURE|FACE1 ... FACE6|FOLDER [make_map options] [--]] [GLUT options]"
usage_error() {
  printf './run.sh: %s\n%s\n' "$1" "$usage" >&2
  exit 2
}

# Reads make_map's words as make_map does (flags are --quiet, --help and
# --version, -q, -h and -V; every other option takes a value, in its own
# word unless given with = or joined to its letter): sets only_help when
# they ask for make_map's help or version, which ends make_map's reading,
# and refuses before that the map's name or a picture, which are run.sh's
# to give. The words that are no option or value are the other five faces
# of six, or none: a first one or a sixth is the map's name.
only_help=false
check_make_map_words() {
  local takes_value=false word letters operands=()
  for word in "$@"; do
    if $takes_value; then
      takes_value=false
      continue
    fi
    case $word in
    --help | --version)
      only_help=true
      return
      ;;
    --output | --output=*) usage_error "run.sh names the map itself (run/map.tga): leave out --output" ;;
    --from | --from=*) usage_error "the picture is the one after --map: leave out --from" ;;
    - | --quiet | --*=*) ;;
    --*) takes_value=true ;;
    -?*)
      letters=${word#-}
      while [ -n "$letters" ]; do
        case ${letters:0:1} in
        h | V)
          only_help=true
          return
          ;;
        q) ;;
        o) usage_error "run.sh names the map itself (run/map.tga): leave out -o" ;;
        *)
          # The rest of the word is the value, or the next word is.
          [ ${#letters} -gt 1 ] || takes_value=true
          break
          ;;
        esac
        letters=${letters:1}
      done
      ;;
    *) operands+=("$word") ;;
    esac
  done
  # Two to four make_map refuses itself, saying how many it takes.
  case ${#operands[@]} in
  1) usage_error "run.sh names the map itself (run/map.tga): leave out \"${operands[0]}\"" ;;
  [6-9] | [1-9][0-9]*) usage_error "run.sh names the map itself (run/map.tga): leave out \"${operands[5]}\"" ;;
  esac
}

picture=
make_map_options=()
view=false
if [ "${1:-}" = --view ]; then
  if [ $# -lt 2 ] || [ -z "$2" ] || [ "$2" = -- ]; then
    usage_error "--view needs a picture"
  fi
  view=true
  shift
elif [ "${1:-}" = --map ]; then
  if [ $# -lt 2 ] || [ -z "$2" ]; then
    usage_error "--map needs a picture"
  fi
  picture=$2
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    make_map_options+=("$1")
    shift
  done
  if [ $# -gt 0 ]; then shift; fi  # the --
  check_make_map_words ${make_map_options[@]+"${make_map_options[@]}"}
fi
started_in=$PWD
cd "$(dirname "$0")"
tools/install-deps.sh demo
# The demo alone: the tests and their tools are ./test.sh's.
cmake -S . -B build -G Ninja -DTGA_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build
mkdir -p run
root=$PWD
if $view; then
  cd "$started_in"
  if [ -n "${DISPLAY:-}" ]; then
    exec "$root/build/world_view/world_view" "$@"
  fi
  echo "no DISPLAY: running world_view on a virtual display"
  exec /usr/bin/python3 "$root/tests/window/screenshot.py" --view "$root/build/world_view/world_view" \
    "$started_in" "$root/run/screenshot.png" "$@"
fi
if $only_help; then
  # make_map's help or version, and no demo.
  exec build/tools/make_map "${make_map_options[@]}"
elif [ -n "$picture" ]; then
  # From where run.sh was started, so that the user's names mean what they
  # said.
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
