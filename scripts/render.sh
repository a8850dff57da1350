#!/usr/bin/env bash
# Builds the plug-in (CPU flavour) and renders the transition through our OpenFX test host:
# a numbered PNG sequence and a contact sheet under out/ (or --out DIR). Paths are taken from the
# folder the command is run in, wherever the checkout is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'TEXT'
usage: bash scripts/render.sh [options] [NAME=VALUE ...]

Builds the plug-in (CPU flavour, in the checkout's build/ or $BUILD_DIR; a folder configured
before is reused as it is) and renders the transition between two images through the OpenFX
test host into out/frame_NNNN.png and out/contact_sheet.png, written as 8-bit RGBA PNGs. Paths
are relative to the folder you run the command in.

options:
  --from a.png --to b.png   the outgoing and incoming clips (PNG of 1, 2, 4, 8 or 16 bits, read
                            as stored and handed over premultiplied: colour under alpha 0 becomes
                            0); built-in test patterns when not given
  --width W --height H      the frame size. Default: the --from picture's own size (else the
                            --to picture's); 1920x1080 for the built-in patterns. Two pictures of
                            different sizes are refused unless both W and H are given, which
                            scale both to W x H (nearest neighbour, with a note). At most 16384
                            a side. Refraction strength is in pixels: a smaller frame shows the
                            same settings far stronger.
  --frames N                frames across the transition (default 9)
  --out DIR                 the output folder (default out/). First the files a render writes,
                            and only those, are removed from it: frame_0001.png to frame_9999.png,
                            frame_10000.png to frame_16384.png and contact_sheet.png (another
                            program's frame_00001.png or frame_000001.png stays). A --from or --to
                            picture that is one of those files in DIR (by any path or link) is
                            refused before anything is removed: copy it elsewhere or give another
                            --out
  --host NAME               the host the test host pretends to be: resolve (default),
                            resolve-late-stream (Resolve, its CUDA stream's uploads finishing
                            late), fusion, flame, nuke, unknown (a host without a profile), none
                            (a host that does not describe itself)
  --text NAME=VALUE         type VALUE into a text parameter, or choose the option labelled VALUE
                            of a choice, as a user would, before the first frame
  --press NAME              press a button, as a user would, before the first frame
                            (edits and presses happen in the order given)
effect parameters:
  NAME=VALUE                for the whole render, e.g. refraction_strength=300
  NAME=VALUE@FRAME,...      keyframes, frames numbered from 1 as the files are,
                            e.g. ripple_size=0.3@1,0.8@9
  The names, defaults and ranges: build/tests/host/ofx_test_host describe build/bundles/orvix_veil.ofx.bundle

presets: --text preset_name=soft --press save_preset saves the render's values as the user
preset "soft"; a later --text preset_list=soft renders with it chosen.

Each option but --text and --press is given once, and a path is never empty. Options, numbers,
that each picture is a PNG file, and the form of NAME=VALUE are checked before anything is built;
parameter names and values, whether a picture decodes, and a picture that is one of the files a
render removes, after the build.
TEXT
}

# What can be told without the plug-in is checked before anything is built: options and their
# values, that each picture is a readable PNG file, the form of NAME=VALUE. Whether the effect has
# a parameter of that name and takes that value, and whether a PNG decodes, the test host says
# after the build.
refuse() {
  echo "render.sh: $1" >&2
  exit 2
}
# Said of a path that is not a regular file: what it is instead.
what_is_not_a_file() {
  if [ -d "$1" ]; then echo " is a folder, not a picture file"
  elif [ -p "$1" ]; then echo " is a FIFO (named pipe), not a picture file"
  elif [ -c "$1" ] || [ -b "$1" ]; then echo " is a device, not a picture file"
  elif [ -S "$1" ]; then echo " is a socket, not a picture file"
  elif [ -L "$1" ]; then echo ": a link to no file"
  elif [ -e "$1" ]; then echo " is not a regular file"
  else echo ": no such file"
  fi
}
hosts=" resolve resolve-late-stream fusion flame nuke unknown none "
has_width=0 has_height=0 has_picture=0 has_out=0 has_frames=0
declare -A given=() named=()
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  arg=${args[i]}
  case "$arg" in
    --help | -h) usage; exit 0 ;;
    --from | --to | --width | --height | --frames | --out | --host | --text | --press)
      if ((i + 1 >= ${#args[@]})); then
        echo "render.sh: $arg needs a value" >&2
        usage >&2
        exit 2
      fi
      i=$((i + 1))
      value=${args[i]}
      case "$arg" in
        --text | --press) ;;
        *)
          [ -z "${given[$arg]:-}" ] || refuse "$arg is given twice; give it once"
          given[$arg]=1 ;;
      esac
      case "$arg" in
        --from | --to)
          has_picture=1
          [ -n "$value" ] || refuse "$arg needs a path, not an empty one"
          [ -f "$value" ] || refuse "$arg $value$(what_is_not_a_file "$value")"
          [ -r "$value" ] || refuse "$arg $value: cannot be read"
          [ "$(head -c 8 -- "$value" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
            refuse "$arg $value is not a PNG file (only PNG images can be read)" ;;
        --out)
          has_out=1
          [ -n "$value" ] || refuse "--out needs a path, not an empty one" ;;
        --width | --height | --frames)
          [[ $value =~ ^[0-9]{1,5}$ ]] && ((10#$value >= 1 && 10#$value <= 16384)) ||
            refuse "$arg needs a whole number from 1 to 16384, not \"$value\""
          case "$arg" in
            --width) has_width=1 ;;
            --height) has_height=1 ;;
            --frames) has_frames=1 ;;
          esac ;;
        --host)
          [[ $hosts == *" $value "* ]] || refuse "unknown host \"$value\"; the hosts are${hosts% }" ;;
        --text)
          [[ $value == ?*=* ]] || refuse "--text needs NAME=VALUE, not \"$value\"" ;;
        --press)
          [ -n "$value" ] || refuse "--press needs a button's name" ;;
      esac ;;
    -*)
      echo "render.sh: unknown option $arg" >&2
      usage >&2
      exit 2 ;;
    ?*=?*)
      name=${arg%%=*}
      [ -z "${named[$name]:-}" ] || refuse "$name is given twice; give it once (value@frame,... for keyframes)"
      named[$name]=1 ;;
    *)
      echo "render.sh: unexpected argument $arg (parameters are given as NAME=VALUE)" >&2
      usage >&2
      exit 2 ;;
  esac
done

build=${BUILD_DIR:-$root/build}
# Configured once, here or by the user with any generator and settings; later builds re-run CMake
# by themselves when its files change. Asking a configured folder for another generator fails.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
elif grep -qi '^ORVIX_BUILD_TESTS:BOOL=\(OFF\|NO\|FALSE\|0\)$' "$build/CMakeCache.txt"; then
  echo "render.sh: $build is configured with ORVIX_BUILD_TESTS=OFF, which leaves out the test host that" \
    "renders; set BUILD_DIR to another folder" >&2
  exit 2
fi
cmake --build "$build" -j"$(nproc)" --target orvix_veil ofx_test_host
bundle="$build/bundles/orvix_veil.ofx.bundle"

defaults=()
((has_out)) || defaults+=(--out out)
# The defaults are tuned for 1920x1080; pictures of the user's own keep their size. A size given
# in one direction only takes the other from the same default.
if ((!has_picture)); then
  ((has_width)) || defaults+=(--width 1920)
  ((has_height)) || defaults+=(--height 1080)
fi
((has_frames)) || defaults+=(--frames 9)

echo "== the plug-in as a host sees it"
"$build/tests/host/ofx_test_host" describe "$bundle" --host resolve | head -n 12
echo "== rendering the transition"
"$build/tests/host/ofx_test_host" render "$bundle" "${defaults[@]}" "$@"
