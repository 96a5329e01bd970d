#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the optimised
# build and its tests, its Debian package, the web page in a real Chromium, then
# the sanitizer build, then the device and a short show under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh web package
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"
# The web page, built by scripts/web.sh, in Debian's Chromium.
bash scripts/web.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm test)
# The Debian package from that same build: made, installed, run and removed.
bash scripts/package.sh >/dev/null
bash tests/package/deb_test.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" -LE slow
# The drawing threads under ThreadSanitizer: only the device tests and the program.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
