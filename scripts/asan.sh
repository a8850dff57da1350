#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test under them.
# Leak reports are off for the suite as a whole (test fixtures keep process-wide objects on
# purpose; CUDA objects are leak-checked by the tests themselves through the stand-in's
# live-allocation count), and on for the unload test: a plug-in loaded and unloaded a hundred
# times must leave nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIX_ASAN=ON -DORVIX_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=0 strict_string_checks=1 detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
# The exhaustive 2^32-input checks run in the normal build only (label "exhaustive").
ctest --test-dir "$build" -LE exhaustive --output-on-failure -j"$(nproc)" --timeout 900
if [ -x "$build/tests/unload/unload_tests" ]; then
  ASAN_OPTIONS="detect_leaks=1 strict_string_checks=1 detect_stack_use_after_return=1" \
    "$build/tests/unload/unload_tests"
fi
