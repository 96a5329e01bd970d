#!/usr/bin/env bash
# Builds the Debian package build/retrace_<version>_<arch>.deb from the release
# build (made first if it is not there yet; an existing one is reused).
# Install it with: sudo apt-get install ./build/retrace_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
rm -f build/retrace_*.deb
(cd build/release && cpack -G DEB >/dev/null)
ls build/retrace_*.deb
