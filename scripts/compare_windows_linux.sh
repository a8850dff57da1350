#!/usr/bin/env bash
# The Windows build under Wine against the Linux build: the test host must describe orvix_veil line
# for line the same, and the README's render must give the same PNG bytes.
# Run after scripts/test.sh and scripts/test_windows.sh (LINUX_BUILD_DIR, default build; BUILD_DIR,
# default build-windows).
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${LINUX_BUILD_DIR:-build}
out=$(realpath -m "${BUILD_DIR:-build-windows}")
windows="$out/build"
scratch=$(mktemp -d)
source scripts/wine_session.sh
trap 'stop_wine; rm -rf "$scratch"' EXIT

# The first line names the binary that was loaded, which differs by design.
"$linux/tests/host/ofx_test_host" "$linux/bundles/orvix_veil.ofx.bundle" --host resolve | tail -n +2 >"$scratch/linux.txt"
"$wine" "$windows/bin/ofx_test_host.exe" "$windows/bundles/orvix_veil.ofx.bundle" --host resolve </dev/null |
  tr -d '\r' | tail -n +2 >"$scratch/windows.txt"
if ! diff -u "$scratch/linux.txt" "$scratch/windows.txt"; then
  echo "compare_windows_linux: the descriptions differ" >&2
  exit 1
fi

size=(--width 640 --height 360 --frames 9)  # as scripts/render.sh renders
"$linux/tests/host/ofx_test_host" render "$linux/bundles/orvix_veil.ofx.bundle" "${size[@]}" \
  --out "$scratch/linux" >/dev/null
"$wine" "$windows/bin/ofx_test_host.exe" render "$windows/bundles/orvix_veil.ofx.bundle" "${size[@]}" \
  --out "$scratch/windows" </dev/null >/dev/null
frames=$(cd "$scratch/linux" && ls)
[ -n "$frames" ] || { echo "compare_windows_linux: nothing rendered" >&2; exit 1; }
for frame in $frames; do
  cmp "$scratch/linux/$frame" "$scratch/windows/$frame" ||
    { echo "compare_windows_linux: $frame differs" >&2; exit 1; }
done
echo "compare_windows_linux: OK (description and $(echo "$frames" | wc -l) PNG files identical)"
