#!/usr/bin/env bash
# Installs what is needed, builds the player and the show's data, and runs the show.
# Extra arguments go to the player (see retrace --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/bin/retrace --data build/release/data "$@"
