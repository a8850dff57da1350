#!/usr/bin/env bash
# Builds with ThreadSanitizer and runs every test under it (renders, logging and kernel launches
# run on several threads throughout the suite).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIX_TSAN=ON -DORVIX_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# The exhaustive 2^32-input checks run in the normal build only (label "exhaustive").
ctest --test-dir "$build" -LE exhaustive --output-on-failure -j"$(nproc)" --timeout 900
