#!/usr/bin/env bash
# Cross-builds the CPU flavour for 64-bit Windows with MinGW-w64 (plug-in bundles, stand-in runtime,
# test host, every test program) and runs the whole suite under Wine through ctest.
#   bash scripts/test_windows.sh [ctest arguments...]
# Needs g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev, wine64, dpkg-dev and libgtest-dev (see
# .ci/run). Everything goes under build-windows/ (BUILD_DIR): the dependencies, the build, Wine's prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${BUILD_DIR:-build-windows}")

bash scripts/windows_deps.sh "$out/deps"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$out/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DORVIX_WINDOWS_DEPS="$out/deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIX_BUILD_BENCH=OFF "${launcher[@]}" \
  >/dev/null
cmake --build "$out/build" -j"$(nproc)"
bash scripts/check_windows_bundle.sh "$out/build/bundles/orvix_veil.ofx.bundle"

source scripts/wine_session.sh
trap stop_wine EXIT

# No test takes a minute under Wine: a hang is cut short rather than holding CI for ten.
# A test that fails is run once more before it counts: under Wine, with many test programs
# starting at once, a program now and then fails before its first line (seen once, never
# reproduced); a real fault fails twice.
ctest --test-dir "$out/build" --output-on-failure -j"$(nproc)" --timeout 180 --repeat until-pass:2 -LE exhaustive "$@"
# The every-float checks each use every core: one at a time, with the time they need (their own
# limit of two hours, set where they are declared, holds over --timeout).
ctest --test-dir "$out/build" --output-on-failure -j1 --timeout 900 -L exhaustive "$@"
