#!/usr/bin/env bash
# Checks that a built Linux bundle needs nothing but the C library: prints each binary's needed
# libraries and the newest glibc symbol version it asks for, and fails on anything in the folder
# besides the plug-in binary, on any other library, on a plug-in exporting more than its entry
# points or asking the process for a CUDA runtime name (the CPU flavour carries its stand-in
# inside, hidden: a host's own CUDA runtime must never take its calls), or on a binary exporting
# C++ runtime or zlib symbols.
#   bash scripts/check_bundle_libraries.sh [bundle folder]   (default build/bundles/orvix_veil.ofx.bundle)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=${1:-$root/build/bundles/orvix_veil.ofx.bundle}
folder=$(find "$bundle/Contents" -maxdepth 1 -type d -name 'Linux-*' | head -n 1)
if [ -z "$folder" ]; then
  echo "check_bundle_libraries: no Contents/Linux-* folder in $bundle" >&2
  exit 1
fi

allowed='^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|ld-linux[-a-z0-9_.]*\.so\.[0-9]+)$'
entry_points='OfxGetNumberOfPlugins OfxGetPlugin OfxSetHost call_orvix_main_kernel_Pass'
failures=0
newest_overall=

for binary in "$folder"/* "$folder"/.[!.]*; do
  [ -e "$binary" ] || continue
  name=$(basename "$binary")
  if [[ $name != *.ofx ]]; then
    echo "  FAIL: the bundle carries $name beside the plug-in binary" >&2
    failures=$((failures + 1))
    continue
  fi
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  newest=$(objdump -T "$binary" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -uV | tail -n 1 || true)
  echo "$name: needs $(echo $needed | sed 's/ /, /g'); newest glibc symbol version ${newest:-none}"
  for library in $needed; do
    if ! [[ $library =~ $allowed ]]; then
      echo "  FAIL: $name needs $library, which a host's machine may not have in the version built against" >&2
      failures=$((failures + 1))
    fi
  done
  if [ -n "$newest" ]; then
    newest_overall=$(printf '%s\n%s\n' "$newest_overall" "$newest" | sed '/^$/d' | sort -V | tail -n 1)
  fi
  exports=$(nm -D --defined-only "$binary" | awk '{print $3}')
  runtime=$(echo "$exports" | grep -E '^(_ZNS|_ZNKS|_ZSt|_ZNSt|_ZNKSt|_ZTVN10__cxxabiv|_ZTIS|__cxa_|__gxx_|_Unwind_|__gcc_|deflate|inflate|crc32|adler32|zlib)' || true)
  if [ -n "$runtime" ]; then
    echo "  FAIL: $name exports C++ runtime or zlib symbols, e.g. $(echo "$runtime" | head -n 3 | tr '\n' ' ')" >&2
    failures=$((failures + 1))
  fi
  for symbol in $exports; do
    if ! [[ " $entry_points " == *" $symbol "* ]]; then
      echo "  FAIL: $name exports $symbol besides its entry points" >&2
      failures=$((failures + 1))
    fi
  done
  cuda=$(nm -D --undefined-only "$binary" | awk '{print $NF}' | grep -E '^cuda' || true)
  if [ -n "$cuda" ]; then
    echo "  FAIL: $name takes CUDA runtime names from the process, e.g. $(echo "$cuda" | head -n 3 | tr '\n' ' ')" >&2
    failures=$((failures + 1))
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "check_bundle_libraries: $failures problem(s) in $bundle" >&2
  exit 1
fi
echo "the bundle needs glibc ${newest_overall#GLIBC_} or newer and nothing else"
