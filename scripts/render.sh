#!/usr/bin/env bash
# Builds the plug-in (CPU flavour) and renders the transition through our OpenFX test host:
# a numbered PNG sequence and a contact sheet under out/ (or --out DIR).
#   bash scripts/render.sh [--from a.png] [--to b.png] [--width W --height H] [--frames N] [--out DIR] [--host resolve|fusion|flame|nuke|unknown]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvix_veil ofx_test_host
bundle="$build/bundles/orvix_veil.ofx.bundle"

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  "$build/tests/host/ofx_test_host" --help
  exit 0
fi
has_out=0
for arg in "$@"; do [ "$arg" = "--out" ] && has_out=1; done
extra=()
[ $has_out -eq 1 ] || extra=(--out out)

echo "== the plug-in as a host sees it"
"$build/tests/host/ofx_test_host" "$bundle" --host resolve | head -n 12
echo "== rendering the transition"
"$build/tests/host/ofx_test_host" render "$bundle" --width 640 --height 360 --frames 9 "${extra[@]}" "$@"
