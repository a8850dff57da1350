#!/usr/bin/env bash
# Builds the plug-in (CPU flavour) and renders the transition through our OpenFX test host:
# a numbered PNG sequence and a contact sheet under out/ (or --out DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
usage: bash scripts/render.sh [options] [NAME=VALUE ...]

Builds the plug-in (CPU flavour, in build/ or $BUILD_DIR) and renders the transition between two
images through the OpenFX test host into out/frame_NNNN.png and out/contact_sheet.png.

options:
  --from a.png --to b.png   the outgoing and incoming clips (8- or 16-bit PNG); built-in test
                            patterns when not given
  --width W --height H      the frame size (default 1920x1080: refraction strength is in pixels,
                            so a smaller frame shows the same settings far stronger)
  --frames N                frames across the transition (default 9)
  --out DIR                 the output folder (default out/); older frame_NNNN.png files in it
                            are removed first
  --host NAME               the host the test host pretends to be: resolve (default), fusion,
                            flame, nuke, unknown
effect parameters:
  NAME=VALUE                for the whole render, e.g. refraction_strength=300
  NAME=VALUE@FRAME,...      keyframes, frames numbered from 1 as the files are,
                            e.g. ripple_size=0.3@1,0.8@9
  The names, defaults and ranges: build/tests/host/ofx_test_host describe build/bundles/orvix_veil.ofx.bundle
TEXT
}

for arg in "$@"; do
  if [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; then
    usage
    exit 0
  fi
done

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvix_veil ofx_test_host
bundle="$build/bundles/orvix_veil.ofx.bundle"

defaults=()
has() { for arg in "${@:2}"; do [ "$arg" = "$1" ] && return 0; done; return 1; }
has --out "$@" || defaults+=(--out out)
has --width "$@" || has --height "$@" || defaults+=(--width 1920 --height 1080)
has --frames "$@" || defaults+=(--frames 9)

echo "== the plug-in as a host sees it"
"$build/tests/host/ofx_test_host" describe "$bundle" --host resolve | head -n 12
echo "== rendering the transition"
"$build/tests/host/ofx_test_host" render "$bundle" "${defaults[@]}" "$@"
