#!/usr/bin/env bash
# install_test.sh MODE SOURCE BUILD CONFIG VERSION LIBRARY_VERSION WORK
#
# Builds a packager runs: each configures (unless it is the test's own
# tree), builds, installs, and runs the installed C consumer (pkg-config)
# and C++ consumer (find_package) on a real picture; each checks the exact
# list of installed files and that the library shows only its API.
#   tree       this build tree as it is, installed into a temporary prefix;
#              also renders the manual pages
#   makefiles  Unix Makefiles, static, plain -O2, -DBUILD_TESTING=OFF: the
#              whole product
#   lto        Ninja, static, RelWithDebInfo with -flto=auto
#              -ffat-lto-objects: the library alone, and consumers built
#              the same way that define functions named like its internal
#              helpers
#   lto-tests  Ninja, -DBUILD_SHARED_LIBS=ON, RelWithDebInfo with LTO,
#              -DBUILD_TESTING=ON with valgrind, Google Benchmark and the X
#              tools missing: their tests left out with a message, the
#              library alone built
#   cross      configured as a build for another system: no map made, and
#              the install says how to make it; with an emulator, the map
#              made through it (configured only)
#   deb        Ninja, shared, plain -O2, prefix /usr: the whole product, no
#              RPATH in any installed file, then cpack -G DEB's three
#              packages (fields, dependencies, contents) and lintian
set -euo pipefail
# Sorted lists compare in byte order, whatever the caller's locale.
export LC_ALL=C
mode=$1 source=$2 build=$3 config=$4 version=$5 libversion=$6 work=$7
rm -rf "$work"
mkdir -p "$work"
picture=$build/share/map.tga  # the test tree's own generated map
soversion=${libversion%%.*}
# Every tree and consumer is built with the test tree's compilers (CC, CXX
# and their COMPILER_ID, from CTest): a packager building with clang gets
# clang throughout.
export CC=${CC:-cc} CXX=${CXX:-c++}

fail() {
  echo "FAIL: $*"
  exit 1
}

expect_same() {  # what, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"
    diff <(echo "$2") <(echo "$3") || true
    exit 1
  fi
}

api="load_image_file read_tga rle_fread std_fread tgaErrorText tgaTotal tgaVerbose tga_free
tga_row_rgba"

# What each component installs, by path below the prefix; $libdir and
# $config are the tree's.
development_files() {
  printf '%s\n' include/tga.h include/tga_export.h "$libdir/cmake/tga/tgaConfig.cmake" \
    "$libdir/cmake/tga/tgaConfigVersion.cmake" "$libdir/cmake/tga/tgaTargets-$config.cmake" \
    "$libdir/cmake/tga/tgaTargets.cmake" "$libdir/pkgconfig/tga.pc" "$libdir/libtga.a" \
    share/doc/libtga-dev/changelog.gz share/doc/libtga-dev/copyright
}
shared_files() {  # the runtime component and the development package's link
  printf '%s\n' "$libdir/libtga.so.$soversion" "$libdir/libtga.so.$libversion" \
    share/doc/libtga$soversion/changelog.gz share/doc/libtga$soversion/copyright "$libdir/libtga.so"
}
program_files() {
  printf '%s\n' bin/make_map bin/sphere_map bin/tgainfo bin/world_view share/doc/sphere-map/README.md \
    share/doc/sphere-map/changelog.gz share/doc/sphere-map/copyright \
    share/man/man1/make_map.1.gz share/man/man1/sphere_map.1.gz share/man/man1/tgainfo.1.gz \
    share/man/man1/world_view.1.gz share/sphere_map/map.tga
}

check_files() {  # prefix, expected files
  local actual
  actual=$(cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  expect_same "installed files" "$(sort <<<"$2")" "$actual"
  echo "installed: $(echo "$actual" | tr '\n' ' ')"
}

# The API and nothing else is global: in a shared library the dynamic
# symbols, in an archive every global symbol but the internal helpers', all
# in namespace tga_reader. Undefined ones must not reach into the C++
# runtime, so a C program links the library as it is.
check_symbols() {  # library
  local library=$1 defined undefined strays
  if [[ $library == *.a ]]; then
    defined=$(nm -g --defined-only "$library" | awk 'NF == 3 { print $3 }' | sort -u)
    strays=$(grep -v '^_ZN10tga_reader' <<<"$defined" || true)
    expect_same "global symbols of $library outside tga_reader" "$(tr ' ' '\n' <<<"$api")" "$strays"
    undefined=$(nm -g --undefined-only "$library" | awk 'NF == 2 { print $2 }' |
      grep -v '^_ZN10tga_reader' || true)
  else
    defined=$(nm -D --defined-only "$library" | awk 'NF == 3 { print $3 }' | sort)
    expect_same "exported symbols of $library" "$(tr ' ' '\n' <<<"$api")" "$defined"
    undefined=$(nm -D --undefined-only "$library" | awk '{ print $NF }')
  fi
  # __cxa_finalize is the C library's, called by every shared object.
  if grep -v '^__cxa_finalize' <<<"$undefined" | grep -E '^(_Z|__cxa|__gxx|_Unwind)'; then
    fail "$library needs the C++ runtime"
  fi
  echo "symbols: the API, $(wc -l <<<"$defined") global"
}

# Both consumers on the picture, built with the tree's flags: the C one
# through pkg-config and through find_package, the C++ one through
# find_package. The library is found through the prefix alone.
check_consumers() {  # prefix, C flags
  local prefix=$1 flags=$2 c_line cxx_line consumer
  export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  [[ $(pkg-config --modversion tga) == "$libversion" ]] || fail "pkg-config --modversion tga"
  # shellcheck disable=SC2046,SC2086
  "$CC" -std=c99 -pedantic -Wall -Wextra -Werror $flags -o "$work/c_consumer_pc" \
    "$source/tests/install/c_consumer/main.c" $(pkg-config --cflags --libs tga) ||
    fail "building the C consumer through pkg-config"
  export LD_LIBRARY_PATH=$prefix/$libdir
  c_line=$("$work/c_consumer_pc" "$picture") || fail "C consumer: $c_line"

  for consumer in cxx_consumer c_consumer; do
    cmake -S "$source/tests/install/$consumer" -B "$work/$consumer" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$flags" \
      -DCMAKE_CXX_FLAGS="$flags" >"$work/$consumer.log" 2>&1 &&
      cmake --build "$work/$consumer" >>"$work/$consumer.log" 2>&1 ||
      { cat "$work/$consumer.log"; fail "building $consumer through find_package(tga)"; }
  done
  cxx_line=$("$work/cxx_consumer/cxx_consumer" "$picture") || fail "C++ consumer: $cxx_line"
  expect_same "C consumer built through CMake" "$c_line" \
    "$("$work/c_consumer/c_consumer" "$picture")"
  for program in "$work/c_consumer_pc" "$work/c_consumer/c_consumer"; do
    if readelf -d "$program" | grep -q 'NEEDED.*libstdc++'; then
      fail "$program needs libstdc++"
    fi
  done
  unset LD_LIBRARY_PATH

  echo "C consumer: $c_line"
  echo "C++ consumer: $cxx_line"
  [[ $c_line == "256 x 256, 4 components, first pixel "* ]] || fail "C consumer: $c_line"
  expect_same "C and C++ consumers" "$c_line" "$cxx_line"
}

check_manual_pages() {  # prefix
  local page rendered section
  for page in "$1"/share/man/man1/*.1.gz; do
    rendered=$(zcat "$page" | groff -man -Tutf8 -ww -P-cbou 2>"$work/groff.err") ||
      fail "groff failed on $page"
    [[ -s $work/groff.err ]] && { cat "$work/groff.err"; fail "groff warns on $page"; }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
      grep -q "^$section\$" <<<"$rendered" || fail "$page has no $section"
    done
    grep -q "sphere_map $version" <<<"$rendered" || fail "$page does not give version $version"
  done
  echo "manual pages render: $(cd "$1/share/man/man1" && echo *.1.gz)"
}

# Configures and builds a tree of the product into $work/tree, with the
# given CMake options; then targets, or all when none are given.
tree=$work/tree
configure_and_build() {  # options... [-- targets...]
  local options=() targets=()
  while (($#)) && [[ $1 != -- ]]; do options+=("$1") && shift; done
  (($#)) && shift && targets=("$@")
  cmake -S "$source" -B "$tree" -DTGA_WERROR=ON "${options[@]}" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring with ${options[*]}"; }
  cmake --build "$tree" -j 2 ${targets[@]+--target "${targets[@]}"} >"$work/build.log" 2>&1 ||
    { tail -50 "$work/build.log"; fail "building with ${options[*]}"; }
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$tree/CMakeCache.txt")
  config=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$tree/CMakeCache.txt" | tr '[:upper:]' '[:lower:]')
}

install_components() {  # prefix, components...
  local prefix=$1 component
  shift
  for component in "$@"; do
    cmake --install "$tree" --prefix "$prefix" --component "$component" >/dev/null ||
      fail "installing $component"
  done
}

# A folder of links to every program of /usr/bin but the named ones, for a
# PATH that lacks them.
path_without() {  # folder, programs...
  local folder=$1 program
  shift
  mkdir "$folder"
  for program in /usr/bin/*; do
    [[ " $* " == *" ${program##*/} "* ]] || ln -s "$program" "$folder/"
  done
}

# Link-time optimisation as each compiler spells it: GCC's objects carry
# machine code too, so that tools without the plugin can read the archive.
case ${COMPILER_ID:-GNU} in
GNU) lto_flags="-O2 -flto=auto -ffat-lto-objects" ;;
*Clang) lto_flags="-O2 -flto=thin" ;;
*) fail "no LTO flags known for $COMPILER_ID" ;;
esac
case $mode in
tree)
  prefix=$work/prefix
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
  cmake --install "$build" --prefix "$prefix" >/dev/null
  if grep -q '^BUILD_SHARED_LIBS:BOOL=ON' "$build/CMakeCache.txt"; then
    check_files "$prefix" "$(development_files; shared_files; program_files)"
    check_symbols "$prefix/$libdir/libtga.so.$libversion"
  else
    check_files "$prefix" "$(development_files; program_files)"
  fi
  check_symbols "$prefix/$libdir/libtga.a"
  check_consumers "$prefix" ""
  check_manual_pages "$prefix"
  ;;
makefiles)
  prefix=$work/prefix
  configure_and_build -G "Unix Makefiles" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2
  if grep -E '^_?(GTest|benchmark|Python3)_[A-Za-z_]*:' "$tree/CMakeCache.txt" | grep -v NOTFOUND; then
    fail "the product alone looked for a test tool"
  fi
  cmake --install "$tree" --prefix "$prefix" >/dev/null
  check_files "$prefix" "$(development_files; program_files)"
  check_symbols "$prefix/$libdir/libtga.a"
  check_consumers "$prefix" -O2
  [[ $("$prefix/bin/tgainfo" --version) == "tgainfo $version" ]] || fail "installed tgainfo"
  ;;
lto)
  prefix=$work/prefix
  configure_and_build -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$lto_flags" -DCMAKE_CXX_FLAGS="$lto_flags" -- tga
  install_components "$prefix" tga_development
  check_files "$prefix" "$(development_files)"
  check_symbols "$prefix/$libdir/libtga.a"
  check_consumers "$prefix" "$lto_flags"
  ;;
lto-tests)
  prefix=$work/prefix
  # A PATH without the optional test tools.
  path_without "$work/bin" $(cd /usr/bin && echo valgrind*) Xvfb xdotool convert
  PATH=$work/bin configure_and_build -G Ninja -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$lto_flags" \
    -DCMAKE_CXX_FLAGS="$lto_flags" -- tga tga_static
  # Each message names what is missing, after Python and Pillow if they are.
  for left_out in "the real-window tests:XVFB, XDOTOOL" "the window storm:XVFB, XDOTOOL" \
    "memcheck over the viewer:VALGRIND, X11, (.*, )?XVFB, XDOTOOL" \
    "memcheck over the inspector:VALGRIND" "the benchmarks:benchmark" \
    "the cross-check with Pillow and ImageMagick:(.*, )?CONVERT"; do
    grep -Eq -- "^-- Leaving out ${left_out%%:*}: no (.*, )?${left_out#*:}\$" "$work/configure.log" ||
      { cat "$work/configure.log"; fail "no message: Leaving out ${left_out%%:*}"; }
  done
  grep "^-- Leaving out" "$work/configure.log"
  install_components "$prefix" tga_runtime tga_development
  check_files "$prefix" "$(development_files; shared_files)"
  library=$prefix/$libdir/libtga.so.$libversion
  readelf -d "$library" | grep -q "SONAME.*\[libtga\.so\.$soversion\]" ||
    fail "no SONAME libtga.so.$soversion"
  needed=$(readelf -d "$library" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [[ $needed == "libc.so.6 " ]] || fail "the library needs $needed"
  check_symbols "$library"
  check_symbols "$prefix/$libdir/libtga.a"
  check_consumers "$prefix" "$lto_flags"
  ;;
cross)
  options=(-G Ninja -DCMAKE_SYSTEM_NAME=Linux -DBUILD_TESTING=OFF)
  cmake -S "$source" -B "$tree" "${options[@]}" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring a cross build"; }
  grep -q 'Generating the environment map' "$tree/build.ninja" && fail "a cross build runs make_map"
  grep -q 'No map.tga in a build for another machine; make it where the programs run: make_map /' \
    "$tree/cmake_install.cmake" ||
    fail "a cross build's install does not say how to make the map"
  rm -rf "$tree"
  cmake -S "$source" -B "$tree" "${options[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/env \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring with an emulator"; }
  grep -Eq '/usr/bin/env [^ ]*/make_map (--quiet )?[^ ]*/share/map\.tga' "$tree/build.ninja" ||
    fail "a cross build with an emulator does not run make_map through it"
  echo "cross build: no map; with an emulator, the map made through it"
  ;;
deb)
  root=$work/root
  configure_and_build -G Ninja -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS=-O2 -DCMAKE_CXX_FLAGS=-O2
  DESTDIR=$root cmake --install "$tree" >/dev/null
  check_files "$root/usr" "$(development_files; shared_files; program_files)"
  for file in $(cd "$root" && find . -type f); do
    if readelf -h "$root/$file" >/dev/null 2>&1 && readelf -d "$root/$file" | grep -E 'RPATH|RUNPATH'; then
      fail "$file has an RPATH"
    fi
  done
  check_symbols "$root/usr/$libdir/libtga.so.$libversion"
  check_consumers "$root/usr" -O2
  # The installed programs find the library where the dynamic loader looks.
  [[ $(LD_LIBRARY_PATH=$root/usr/$libdir "$root/usr/bin/tgainfo" --version) == "tgainfo $version" ]] ||
    fail "installed tgainfo"

  # Without dpkg-shlibdeps the packages would name no library they need:
  # cpack stops and says what to install.
  path_without "$work/bin" dpkg-shlibdeps
  if (cd "$tree" && PATH=$work/bin cpack -G DEB -B "$work/debs-unmade") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack -G DEB without dpkg-shlibdeps succeeded"
  fi
  grep -q "needs dpkg-shlibdeps.*install dpkg-dev" <(tr -s '\n ' '  ' <"$work/cpack.log") ||
    { cat "$work/cpack.log"; fail "cpack -G DEB without dpkg-shlibdeps does not say to install dpkg-dev"; }
  [[ -z $(find "$work/debs-unmade" -name '*.deb' 2>/dev/null) ]] || fail "packages made without dpkg-shlibdeps"
  echo "without dpkg-shlibdeps: no packages, and a message to install dpkg-dev"

  (cd "$tree" && cpack -G DEB -B "$work/debs") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; }
  arch=$(dpkg --print-architecture)
  runtime=libtga$soversion
  for package in "$runtime" libtga-dev sphere-map; do
    deb=$work/debs/${package}_${version}_${arch}.deb
    [[ -f $deb ]] || fail "no $deb: $(ls "$work/debs")"
    info=$(dpkg-deb --info "$deb")
    for field in "Package: $package" "Version: $version" "Architecture: $arch"; do
      grep -q "^ $field\$" <<<"$info" || fail "$package: no '$field'"
    done
    depends=$(sed -n 's/^ Depends: //p' <<<"$info")
    echo "$package: Depends: $depends"
    case $package in
    "$runtime") needs=(libc6) ;;
    libtga-dev) needs=("$runtime \\(= $version\\)" libgl-dev) ;;
    sphere-map)
      needs=("$runtime \\(>= $version\\)" libc6 'libglut3\.12|freeglut3' 'libopengl0|libgl1'
        'libglu1-mesa|libglu1' libpng16-16 'libstdc\+\+6')
      ;;
    esac
    for need in "${needs[@]}"; do
      grep -Eq "(^|[,|] *)($need)( |,|\$)" <<<"$depends" || fail "$package: Depends lacks $need"
    done
    contents=$(dpkg-deb --contents "$deb")
    files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$contents" | sed 's|^\./usr/||' | sort)
    case $package in
    "$runtime") expected=$(shared_files | grep -v 'libtga\.so$') ;;
    libtga-dev) expected=$(development_files; echo "$libdir/libtga.so") ;;
    sphere-map) expected=$(program_files) ;;
    esac
    expect_same "contents of $package" "$(sort <<<"$expected")" "$files"
    if [[ $package == sphere-map ]]; then
      for program in sphere_map world_view tgainfo make_map; do
        grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$contents" ||
          fail "usr/bin/$program is not an executable owned by root"
      done
    fi
  done
  dpkg-deb --info "$work/debs/${runtime}_${version}_${arch}.deb" shlibs | grep -qx "libtga $soversion $runtime (>= $version)" ||
    fail "$runtime: no shlibs entry"
  dpkg-deb --info "$work/debs/${runtime}_${version}_${arch}.deb" triggers | grep -qx "activate-noawait ldconfig" ||
    fail "$runtime: no ldconfig trigger"
  if command -v lintian >/dev/null; then
    # Errors but the made-up maintainer address's fail the test; the rest
    # is shown.
    lintian "$work"/debs/*.deb >"$work/lintian.log" 2>&1 || true
    grep -E '^[EW]:' "$work/lintian.log" || true
    if grep '^E:' "$work/lintian.log" | grep -v 'bogus-mail-host'; then
      fail "lintian errors"
    fi
  else
    echo "lintian not installed: the packages are not linted"
  fi
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok: $mode"
