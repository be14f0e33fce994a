#!/usr/bin/env bash
# install_test.sh static SOURCE BUILD CONFIG VERSION WORK
#   cmake --install of the build into a fresh prefix: the exact list of
#   files, only the API exported, no C++ runtime needed, a C consumer built
#   through pkg-config and a C++ consumer through find_package(tga) (with the
#   C one again beside it), all run on the installed map, and the manual
#   pages rendered without warnings.
# install_test.sh shared SOURCE BUILD CONFIG VERSION WORK
#   The same for a tree configured with -DBUILD_TESTING=OFF and
#   -DBUILD_SHARED_LIBS=ON, which must need no test or benchmark library;
#   the library has a SONAME and exports only the API.
# install_test.sh deb SOURCE BUILD CONFIG VERSION WORK
#   cpack -G DEB from the build: the package's fields, its dependencies as
#   dpkg-shlibdeps found them and its contents.
set -euo pipefail
mode=$1 source=$2 build=$3 config=$4 version=$5 work=$6
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAIL: $*"
  exit 1
}

api="load_image_file read_tga rle_fread std_fread tgaErrorText tgaTotal tgaVerbose tga_free tga_row_rgba"

# Everything a prefix holds besides the library files themselves.
common_files="bin/make_map
bin/sphere_map
bin/tgainfo
include/tga.h
lib/cmake/tga/tgaConfig.cmake
lib/cmake/tga/tgaConfigVersion.cmake
lib/cmake/tga/tgaTargets-$config.cmake
lib/cmake/tga/tgaTargets.cmake
lib/pkgconfig/tga.pc
share/doc/sphere_map/LICENSE
share/doc/sphere_map/README.md
share/man/man1/make_map.1
share/man/man1/sphere_map.1
share/man/man1/tgainfo.1
share/sphere_map/map.tga"

expect_same() {  # what, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"
    diff <(echo "$2") <(echo "$3") || true
    exit 1
  fi
}

check_files() {  # prefix, library files
  local expected actual
  expected=$(printf '%s\n%s\n' "$common_files" "$2" | sort)
  actual=$(cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  expect_same "installed files" "$expected" "$actual"
  echo "installed: $(echo "$actual" | tr '\n' ' ')"
}

# Defined global symbols must be the API; undefined ones must not reach into
# the C++ runtime, so a C program links the library as it is.
check_symbols() {  # library, nm options for its symbols
  local library=$1 defined undefined
  shift
  defined=$(nm "$@" --defined-only "$library" | awk 'NF == 3 && $2 ~ /[A-Z]/ { print $3 }' | sort)
  expect_same "exported symbols of $library" "$(tr ' ' '\n' <<<"$api")" "$defined"
  # __cxa_finalize is the C library's, called by every shared object.
  undefined=$(nm "$@" --undefined-only "$library" | awk '{ print $NF }' | grep -v '^__cxa_finalize')
  if grep -E '^(_Z|__cxa|__gxx|_Unwind)' <<<"$undefined"; then
    fail "$library needs the C++ runtime"
  fi
}

check_consumers() {  # prefix, extra C link options
  local prefix=$1 fixture=$1/share/sphere_map/map.tga c_line cxx_line
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  [[ $(pkg-config --modversion tga) == "$version" ]] || fail "pkg-config --modversion tga"
  # shellcheck disable=SC2046
  cc -std=c99 -pedantic -Wall -Wextra -Werror -o "$work/c_consumer_pc" \
    "$source/tests/install/c_consumer/main.c" $(pkg-config --cflags --libs tga) ${2:-}
  c_line=$("$work/c_consumer_pc" "$fixture")

  local consumer
  for consumer in cxx_consumer c_consumer; do
    cmake -S "$source/tests/install/$consumer" -B "$work/$consumer" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >"$work/$consumer.log" 2>&1 &&
      cmake --build "$work/$consumer" >>"$work/$consumer.log" 2>&1 ||
      { cat "$work/$consumer.log"; fail "building $consumer through find_package(tga)"; }
  done
  cxx_line=$("$work/cxx_consumer/cxx_consumer" "$fixture")
  expect_same "C consumer built through CMake" "$c_line" \
    "$("$work/c_consumer/c_consumer" "$fixture")"
  for program in "$work/c_consumer_pc" "$work/c_consumer/c_consumer"; do
    if readelf -d "$program" | grep -q 'NEEDED.*libstdc++'; then
      fail "$program needs libstdc++"
    fi
  done

  echo "C consumer: $c_line"
  echo "C++ consumer: $cxx_line"
  [[ $c_line == "256 x 256, 4 components, first pixel "* ]] || fail "C consumer: $c_line"
  expect_same "C and C++ consumers" "$c_line" "$cxx_line"
}

check_manual_pages() {  # prefix
  local page rendered section
  for page in "$1"/share/man/man1/*.1; do
    rendered=$(groff -man -Tutf8 -ww -P-cbou "$page" 2>"$work/groff.err") ||
      fail "groff failed on $page"
    [[ -s $work/groff.err ]] && { cat "$work/groff.err"; fail "groff warns on $page"; }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
      grep -q "^$section\$" <<<"$rendered" || fail "$page has no $section"
    done
    grep -q "sphere_map $version" <<<"$rendered" || fail "$page does not give version $version"
  done
  echo "manual pages render: $(cd "$1/share/man/man1" && echo *.1)"
}

case $mode in
static)
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  check_files "$prefix" "lib/libtga.a"
  check_symbols "$prefix/lib/libtga.a" -g
  check_consumers "$prefix"
  check_manual_pages "$prefix"
  ;;
shared)
  tree=$work/tree prefix=$work/prefix
  cmake -S "$source" -B "$tree" -G Ninja -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON \
    -DTGA_WERROR=ON -DCMAKE_BUILD_TYPE="$config" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configuring the product alone"; }
  if grep -E '^(GTest|benchmark)_DIR:' "$tree/CMakeCache.txt" | grep -v NOTFOUND; then
    fail "the product alone looked for a test or benchmark library"
  fi
  cmake --build "$tree" -j 4 >"$work/build.log" || { tail -50 "$work/build.log"; fail "build"; }
  cmake --install "$tree" --prefix "$prefix" >/dev/null
  check_files "$prefix" "lib/libtga.so
lib/libtga.so.1
lib/libtga.so.$version"
  library=$prefix/lib/libtga.so.$version
  readelf -d "$library" | grep -q 'SONAME.*\[libtga\.so\.1\]' || fail "no SONAME libtga.so.1"
  needed=$(readelf -d "$library" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [[ $needed == "libc.so.6 " ]] || fail "the library needs $needed"
  check_symbols "$library" -D
  # The installed programs find the library beside them.
  [[ $("$prefix/bin/tgainfo" --version) == "tgainfo $version" ]] || fail "installed tgainfo"
  check_consumers "$prefix" "-Wl,-rpath,$prefix/lib"
  ;;
deb)
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; }
  arch=$(dpkg --print-architecture)
  deb=$work/sphere-map_${version}_${arch}.deb
  [[ -f $deb ]] || fail "no $deb: $(ls "$work")"
  info=$(dpkg-deb --info "$deb")
  echo "$info" | sed -n 's/^ *\(Package\|Version\|Architecture\|Depends\):/&/p'
  for field in "Package: sphere-map" "Version: $version" "Architecture: $arch"; do
    grep -q "^ $field\$" <<<"$info" || fail "no '$field'"
  done
  depends=$(sed -n 's/^ Depends: //p' <<<"$info")
  for package in 'libc6' 'libglut3\.12|freeglut3' 'libopengl0|libgl1' 'libglu1-mesa|libglu1' \
    'libpng16-16' 'libstdc\+\+6'; do
    grep -Eq "(^|[,|] *)($package)( |,|\$)" <<<"$depends" ||
      fail "Depends lacks $package: $depends"
  done
  contents=$(dpkg-deb --contents "$deb")
  files=$(awk '$NF !~ /\/$/ { print $NF }' <<<"$contents" | sed 's|^\./usr/||' | sort)
  expect_same "package contents" "$(printf '%s\n%s\n' "$common_files" lib/libtga.a | sort)" "$files"
  for program in sphere_map tgainfo make_map; do
    grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$contents" ||
      fail "usr/bin/$program is not an executable owned by root"
  done
  echo "package: $(basename "$deb"), $(wc -l <<<"$files") files"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"
