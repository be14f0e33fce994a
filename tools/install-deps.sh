#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Needs root (or sudo) for apt-get.
#   tools/install-deps.sh demo   building and running the demo (./run.sh)
#   tools/install-deps.sh test   that and everything the tests use (./test.sh)
set -euo pipefail

demo=(
  g++ cmake ninja-build                                 # the toolchain
  libgl-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri  # GL, GLU, GLUT, Mesa
  libpng-dev libjpeg-dev libopenexr-dev                 # make_map's pictures
)
# Without a display run.sh starts the demo on a virtual one and saves a
# screenshot of its window (found with xdotool, grabbed with Pillow).
[ -n "${DISPLAY:-}" ] || demo+=(xvfb xdotool python3-pil)

test=(
  clang libclang-rt-14-dev                              # the sanitizer build, libFuzzer
  libgtest-dev libbenchmark-dev valgrind zlib1g-dev     # unit tests, benchmarks, leak checks
  libstb-dev python3-pil                                # the benchmark's peer, Pillow
  xvfb xdotool libx11-dev imagemagick                   # real-window tests, cross-checks
  pkg-config groff-base binutils dpkg-dev file lintian  # install tests: consumers, pages, .debs
)

case ${1:-} in
demo) packages=("${demo[@]}") ;;
test) packages=("${demo[@]}" "${test[@]}") ;;
*)
  echo "usage: tools/install-deps.sh demo|test" >&2
  exit 2
  ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "${missing[@]}"
