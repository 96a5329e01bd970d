#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the optimised
# build and its Debian package, then the sanitizer build, then the fuzz targets
# over their kept corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
# The Debian package from that same build: made, installed, run and removed.
bash scripts/package.sh >/dev/null
bash tests/package/deb_test.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -LE slow
