#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test under them.
# Leak reports are off: the plug-in's factory and log live for the whole process by design, and a
# test host that unloads the plug-in leaves them unreachable. CUDA objects are leak-checked by the
# tests themselves through the stand-in's live-allocation count.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIX_ASAN=ON -DORVIX_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=0 strict_string_checks=1 detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
# The exhaustive 2^32-input checks run in the normal build only (label "exhaustive").
ctest --test-dir "$build" -LE exhaustive --output-on-failure -j"$(nproc)" --timeout 900
