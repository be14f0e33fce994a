#!/usr/bin/env bash
# Builds and runs every test: the g++ build (unit, real-window and valgrind
# tests), then a clang build under AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzzers' bounded runs.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test

jobs=$(nproc)
cmake -S . -B build -G Ninja -DTGA_WERROR=ON -DBUILD_TESTING=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTGA_WERROR=ON -DTGA_SANITIZE=address,undefined -DTGA_FUZZ=ON
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
