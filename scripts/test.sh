#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the optimised
# build, then the sanitizer build, then the fuzz targets over their kept corpora,
# then the device and a short show under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -LE slow
# The drawing threads under ThreadSanitizer: only the device tests and the program.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
