#!/usr/bin/env bash
# Lists the images of the CUDA fat binaries embedded in an object file, shared library or
# executable, one line each: "elf sm_NN" (machine code) or "ptx compute_NN" (PTX for the driver to
# compile), in the order they are stored. A file with one fat binary per translation unit lists
# them all. Needs only binutils (objcopy) and coreutils (od): the toolkit on some machines ships
# no cuobjdump.
#
# Layout of the ".nv_fatbin" section, as nvcc writes it (all little-endian): containers one after
# another (zero padding between them), each a 16-byte header (u32 magic 0xBA55ED50, u16 version,
# u16 header size, u64 size of the images that follow) and then its images, each with its own
# header (u16 kind: 1 PTX, 2 ELF; u16; u32 header size; u64 size of the image that follows the
# header; ...; u32 architecture at byte 28).
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: list_fatbin.sh <object, library or executable>" >&2
  exit 2
fi

section=$(mktemp)
trap 'rm -f "$section"' EXIT
if ! objcopy -O binary --only-section=.nv_fatbin "$1" "$section" 2>/dev/null || [ ! -s "$section" ]; then
  echo "list_fatbin: $1 holds no .nv_fatbin section" >&2
  exit 1
fi

size=$(stat -c %s "$section")
u16() { od -An -t u2 -j "$1" -N 2 "$section" | tr -d ' '; }
u32() { od -An -t u4 -j "$1" -N 4 "$section" | tr -d ' '; }
u64() { od -An -t u8 -j "$1" -N 8 "$section" | tr -d ' '; }

readonly magic=3126193488  # 0xBA55ED50
offset=0
containers=0
while [ $((offset + 16)) -le "$size" ]; do
  if [ "$(u32 "$offset")" != "$magic" ]; then
    # Containers are aligned: skip the padding word by word.
    offset=$((offset + 4))
    continue
  fi
  containers=$((containers + 1))
  header=$(u16 $((offset + 6)))
  images=$(u64 $((offset + 8)))
  entry=$((offset + header))
  end=$((entry + images))
  if [ "$end" -gt "$size" ] || [ "$header" -lt 16 ]; then
    echo "list_fatbin: container at byte $offset runs past the section" >&2
    exit 1
  fi
  while [ $((entry + 32)) -le "$end" ]; do
    kind=$(u16 "$entry")
    entry_header=$(u32 $((entry + 4)))
    payload=$(u64 $((entry + 8)))
    arch=$(u32 $((entry + 28)))
    case "$kind" in
      1) echo "ptx compute_$arch" ;;
      2) echo "elf sm_$arch" ;;
      *) echo "other($kind) $arch" ;;
    esac
    if [ "$entry_header" -lt 32 ]; then
      echo "list_fatbin: image header of $entry_header bytes at byte $entry" >&2
      exit 1
    fi
    entry=$((entry + entry_header + payload))
  done
  offset=$end
done
if [ "$containers" -eq 0 ]; then
  echo "list_fatbin: no fat binary in the .nv_fatbin section of $1" >&2
  exit 1
fi
