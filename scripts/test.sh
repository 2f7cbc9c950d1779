#!/usr/bin/env bash
# Builds and runs every test: the default build, then AddressSanitizer+UBSan over all tests and
# ThreadSanitizer over the threaded ones.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
for preset in default asan tsan; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done
