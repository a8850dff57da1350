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

# A prefix of our own, made once; console programs need no display. One wineserver serves the whole
# run (it would otherwise start and stop around every test process).
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" --wait  # the prefix is written when its first server ends
fi
"$wineserver" --persistent || true  # one may be running already
trap '"$wineserver" --kill >/dev/null 2>&1 || true' EXIT
# Wine's background services start with the first program of a session and keep its output open:
# started here, they never hold a test's output pipe (ctest would wait for them to the timeout).
"$wine" wineboot </dev/null >/dev/null 2>&1

ctest --test-dir "$out/build" --output-on-failure -j"$(nproc)" --timeout 600 "$@"
