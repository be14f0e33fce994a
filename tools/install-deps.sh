#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with,
# only when some are missing. Needs root (or sudo) for apt-get.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev      # toolchains, libFuzzer
  libgtest-dev libbenchmark-dev valgrind              # tests, benchmarks, leak checks
  freeglut3-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libx11-dev  # the demo: GLUT, GLU, Mesa, X
  libpng-dev libjpeg-dev zlib1g-dev libstb-dev        # PNG and JPEG pictures, the benchmark's peer
  xvfb xdotool x11-utils imagemagick python3-pil      # real-window tests and screenshots
  pkg-config groff-base dpkg-dev binutils             # install tests: consumers, manual pages, .deb, nm
)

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
