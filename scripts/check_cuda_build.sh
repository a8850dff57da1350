#!/usr/bin/env bash
# Builds the CUDA flavour of the kernels (and the orvix_veil bundle when the tree defines it),
# lists the fat binaries' images and requires machine code for every supported GPU generation,
# shows each kernel's registers and spills, and checks the arithmetic rounds as in the CPU flavour:
# the noise functions hold no fused multiply-add at all (their roundings are explicit), and in the
# whole main and final-processing kernels every fused multiply-add comes from inside the math
# library's own functions (sinf, powf, expf), none from our arithmetic; and the main kernel adds and
# subtracts nothing in double precision.
# Needs nvcc (CUDACXX, else nvcc on PATH, else /usr/local/cuda/bin/nvcc); no GPU needed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-cuda}
nvcc=${CUDACXX:-$(command -v nvcc || echo /usr/local/cuda/bin/nvcc)}
if [ ! -x "$nvcc" ]; then
  echo "check_cuda_build: nvcc not found" >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja -DORVIX_CUDA=ON -DORVIX_BUILD_TESTS=OFF -DORVIX_BUILD_BENCH=OFF \
  -DCMAKE_CUDA_COMPILER="$nvcc"

targets=(orvix_kernels)
known_targets=$(cmake --build "$build" --target help)
if grep -q '^orvix_veil:' <<<"$known_targets"; then
  targets+=(orvix_veil)
fi
log="$build/check_cuda_build.log"
# The kernel sources are rebuilt so that ptxas reports every kernel in this log.
cmake --build "$build" --target clean >/dev/null
if ! cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >"$log" 2>&1; then
  cat "$log"
  echo "check_cuda_build: build failed" >&2
  exit 1
fi
echo "== kernel images in the fat binaries"
# Machine code for every generation a host may have (PTX never runs on a generation older than
# its own: without sm_80 an A100 fails every launch) and PTX for the newest, for the driver to
# compile on generations newer than the toolkit. Each kernel source has its own fat binary, which
# must hold at least every image ORVIX_CUDA_ARCHITECTURES names ("-real": machine code only,
# "-virtual": PTX only, a bare number: both).
architectures=$(sed -nE 's/^[[:space:]]*set\(ORVIX_CUDA_ARCHITECTURES[[:space:]]+"([^"]+)"\).*/\1/p' CMakeLists.txt)
if [ -z "$architectures" ]; then
  echo "check_cuda_build: no ORVIX_CUDA_ARCHITECTURES list in CMakeLists.txt" >&2
  exit 1
fi
required_elf=()
required_ptx=()
IFS=';' read -r -a entries <<<"$architectures"
for entry in "${entries[@]}"; do
  generation=${entry%%-*}
  case "$entry" in
    *-real) required_elf+=("sm_$generation") ;;
    *-virtual) required_ptx+=("compute_$generation") ;;
    *) required_elf+=("sm_$generation") required_ptx+=("compute_$generation") ;;
  esac
done
echo "  required: ${required_elf[*]} ${required_ptx[*]}"
fatbin_files=$(find "$build/src/render/kernels" -path '*orvix_kernels.dir*' -name '*.cu.o' | sort)
if [ -z "$fatbin_files" ]; then
  echo "check_cuda_build: no compiled kernel objects under $build/src/render/kernels" >&2
  exit 1
fi
bundle_library=$(find "$build/bundles" -name '*.ofx' -type f 2>/dev/null | head -n 1 || true)
if [ -n "$bundle_library" ]; then
  fatbin_files+=$'\n'"$bundle_library"
fi
missing=0
while read -r file; do
  entries=$(bash scripts/list_fatbin.sh "$file")
  echo "  ${file#"$build"/}: $(tr '\n' ' ' <<<"$entries")"
  for arch in "${required_elf[@]}"; do
    if ! grep -qx "elf $arch" <<<"$entries"; then
      echo "check_cuda_build: ${file##*/} holds no machine code for $arch" >&2
      missing=1
    fi
  done
  for arch in "${required_ptx[@]}"; do
    if ! grep -qx "ptx $arch" <<<"$entries"; then
      echo "check_cuda_build: ${file##*/} holds no PTX for $arch" >&2
      missing=1
    fi
  done
done <<<"$fatbin_files"
if [ "$missing" -ne 0 ]; then
  exit 1
fi
echo "== registers and spills per kernel (ptxas)"
grep -E "Compiling entry function|registers|spill" "$log" | sed -e 's/^ *//' || true

echo "== fused operations in the noise functions"
ptx="$build/orvix_main_noise_check.ptx"
"$nvcc" -std=c++17 -arch=compute_90 -ptx -DORVIX_CUDA_RUNTIME=1 -DORVIX_NOISE_OUT_OF_LINE \
  -Isrc -Iplatform -Iplatform/cuda src/render/kernels/orvix_main.cu -o "$ptx"
# A function body runs from the "{" after its header to the "}" in column 0.
noise_bodies=$(awk '/^(\.visible |\.weak )?\.(func|entry)/ { header = $0 }
                    /^\{/ { inside = (header ~ /orvixNoise/); if (inside) count++ }
                    /^\}/ { inside = 0 }
                    inside && /fma/ { print "  " $0; fused++ }
                    END { printf "bodies=%d fused=%d\n", count, fused }' "$ptx")
echo "$noise_bodies"
summary=$(echo "$noise_bodies" | tail -n 1)
bodies=$(echo "$summary" | sed -E 's/bodies=([0-9]+).*/\1/')
fused=$(echo "$summary" | sed -E 's/.*fused=([0-9]+)/\1/')
if [ "$bodies" -lt 4 ]; then
  echo "check_cuda_build: expected the four noise functions out of line in the PTX, found $bodies" >&2
  exit 1
fi
if [ "$fused" -ne 0 ]; then
  echo "check_cuda_build: $fused fused operation(s) in the noise functions" >&2
  exit 1
fi
echo "== fused operations in the main and final-processing kernels"
# The kernels must be built without contraction; the PTX below is made with the same arithmetic
# flags plus line information, which attributes each instruction to the source line it comes
# from (the math library's inlined code is attributed to the line that calls it).
commands=$(ninja -C "$build" -t commands orvix_kernels | grep -E 'nvcc .*(orvix_main|final_processing)\.cu' || true)
if [ -z "$commands" ] || grep -v -- '-fmad=false' <<<"$commands" | grep -q .; then
  echo "check_cuda_build: the kernel sources are not all compiled with -fmad=false" >&2
  exit 1
fi
math_calls='\b(sinf|powf|expf)[[:space:]]*\('
failed=0
for kernel in orvix_main final_processing; do
  ptx="$build/${kernel}_contraction_check.ptx"
  "$nvcc" -std=c++17 -arch=compute_90 -ptx -lineinfo -fmad=false -DORVIX_CUDA_RUNTIME=1 \
    -Isrc -Iplatform -Iplatform/cuda "src/render/kernels/$kernel.cu" -o "$ptx"
  # First pass: the .file table (printed at the end of the PTX); second: each fma's source line.
  sites=$(awk 'NR == FNR { if ($1 == ".file") { gsub(/"/, "", $3); file[$2] = $3 } next }
               $1 == ".loc" { current = file[$2] ":" $3 }
               $1 ~ /^fma\./ { print current }' "$ptx" "$ptx" | sort | uniq -c)
  total=0
  while read -r count site; do
    [ -n "$site" ] || continue
    total=$((total + count))
    path=${site%:*}
    line=${site##*:}
    text=$(sed -n "${line}p" "$path" 2>/dev/null | sed -e 's/^ *//')
    if grep -qE "$math_calls" <<<"$text"; then
      echo "  $count in the math library at ${path##*/}:$line: $text"
    else
      echo "  $count in our arithmetic at ${path##*/}:$line: $text" >&2
      failed=1
    fi
  done <<<"$sites"
  echo "  $kernel: $total fused multiply-add(s)"
done
if [ "$failed" -ne 0 ]; then
  echo "check_cuda_build: fused multiply-adds outside the math library's functions" >&2
  exit 1
fi
echo "== double precision in the main kernel"
# The noise is single precision and integers only: consumer GPUs run double at 1/32 to 1/64 of
# the single rate. What double arithmetic remains belongs to the math library's sinf reduction.
f64=$(grep -cE '^[[:space:]]*(add|sub)(\.rn)?\.f64' "$build/orvix_main_contraction_check.ptx" || true)
echo "  orvix_main: $f64 double-precision addition(s) or subtraction(s)"
if [ "$f64" -ne 0 ]; then
  echo "check_cuda_build: double-precision additions or subtractions in the main kernel" >&2
  exit 1
fi
echo "== the visualiser (final-processing kernel): registers and spills"
# The HUD is drawn per pixel in applyFinalProcessingKernel; it must compile for every
# architecture without spilling to local memory.
visualiser=$(awk '/Compiling entry function .*applyFinalProcessingKernel/ { found = 1; print; next }
                  found && /spill stores/ { print; next }
                  found && /Used [0-9]+ registers/ { print; found = 0 }' "$log" | sed -e 's/^ *//')
echo "$visualiser"
if ! grep -q "applyFinalProcessingKernel" <<<"$visualiser"; then
  echo "check_cuda_build: ptxas reported nothing for applyFinalProcessingKernel" >&2
  exit 1
fi
if grep -E "spill stores|spill loads" <<<"$visualiser" | grep -qvE "0 bytes spill stores, 0 bytes spill loads"; then
  echo "check_cuda_build: applyFinalProcessingKernel spills" >&2
  exit 1
fi
if [[ " ${targets[*]} " == *" orvix_veil "* ]]; then
  echo "== what the shipped bundle needs on a host's machine"
  bash scripts/check_bundle_libraries.sh "$build/bundles/orvix_veil.ofx.bundle"
fi
echo "check_cuda_build: OK (${targets[*]})"
