#!/usr/bin/env bash
# Builds the CUDA flavour of the kernels (and the orvix_veil bundle when the tree defines it),
# shows each kernel's registers and spills, and checks that the noise functions compile without
# fused multiply-adds: they must round exactly as the CPU flavour does.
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
echo "== registers and spills per kernel (ptxas)"
grep -E "Compiling entry function|registers|spill" "$log" | sed -e 's/^ *//' || true

echo "== fused operations in the noise functions"
ptx="$build/orvix_main_noise_check.ptx"
"$nvcc" -std=c++17 -arch=compute_90 -ptx -DORVIX_CUDA_RUNTIME=1 -DORVIX_NOISE_OUT_OF_LINE \
  -Isrc -Iplatform/cuda src/render/kernels/orvix_main.cu -o "$ptx"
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
echo "== the visualiser (final-processing kernel): registers and spills"
# The HUD is drawn per pixel in applyFinalProcessingKernel; it must compile for every
# architecture without spilling to local memory.
visualiser=$(awk '/Compiling entry function .*applyFinalProcessingKernel/ { found = 1; print; next }
                  found && /spill stores/ { print; found = 0 }
                  found && /registers/ { print }' "$log" | sed -e 's/^ *//')
echo "$visualiser"
if ! grep -q "applyFinalProcessingKernel" <<<"$visualiser"; then
  echo "check_cuda_build: ptxas reported nothing for applyFinalProcessingKernel" >&2
  exit 1
fi
if grep -E "spill stores|spill loads" <<<"$visualiser" | grep -qvE "0 bytes spill stores, 0 bytes spill loads"; then
  echo "check_cuda_build: applyFinalProcessingKernel spills" >&2
  exit 1
fi
echo "check_cuda_build: OK (${targets[*]})"
