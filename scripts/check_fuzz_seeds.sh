#!/usr/bin/env bash
# Every libFuzzer harness (fuzz/<name>_fuzz.cpp) must start from a seed corpus of its own,
# fuzz/<name>_seeds: one that starts from nothing spends its time finding the input's outline.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for harness in fuzz/*_fuzz.cpp; do
  seeds=${harness%_fuzz.cpp}_seeds
  if [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
    echo "check_fuzz_seeds: $(basename "${harness%.cpp}") has no seeds in $seeds" >&2
    status=1
  fi
done
exit $status
