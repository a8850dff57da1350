#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan and UBSan) and runs each one for a while from
# its seeds: FUZZ_SECONDS per harness (default 30), at libFuzzer's default memory limit (2048 MB), so
# that an input making a reader hold memory out of proportion shows as a finding. A crash, a leak, a
# sanitizer report or going over the memory limit fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check_fuzz_seeds.sh
build=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-30}
cc=${FUZZ_CC:-$(command -v clang || command -v clang-14)}
cxx=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14)}
CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIX_BUILD_FUZZ=ON \
  -DORVIX_BUILD_TESTS=OFF -DORVIX_BUILD_BENCH=OFF
harnesses=(definition_fuzz sidecar_fuzz analysis_json_fuzz preset_fuzz)
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
for harness in "${harnesses[@]}"; do
  corpus=$(mktemp -d)
  seeds=fuzz/${harness%_fuzz}_seeds
  cp "$seeds"/* "$corpus"/
  echo "fuzz: $harness for ${seconds}s"
  status=0
  mkdir -p "$build/fuzz/artifacts"
  "$build/fuzz/$harness" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/artifacts/" "$corpus" \
    >"$corpus.log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|Done|SUMMARY)" "$corpus.log" || true
  [ "$status" -eq 0 ] || tail -n 60 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
  [ "$status" -eq 0 ] || { echo "fuzz: $harness failed" >&2; exit 1; }
done
# A harness that writes each input to a temporary file leaves none behind.
ctest --test-dir "$build/fuzz" --output-on-failure --no-tests=error
