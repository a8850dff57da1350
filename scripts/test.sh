#!/usr/bin/env bash
# Builds the CPU flavour and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
# Ten minutes per test cut a hang short; every test but six takes seconds, at most a few minutes
# on a small busy machine. The six "exhaustive" ones, which each take every core for minutes there,
# carry a limit of their own and run one at a time (tests/kernels/CMakeLists.txt).
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
