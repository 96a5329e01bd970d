#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the optimised
# build and its tests, the web page in a real Chromium, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
# The web page, built by scripts/web.sh, in Debian's Chromium.
bash scripts/web.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -LE slow
