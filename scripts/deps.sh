#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the desktop
# player need. Extra groups by name: `web` (the page's compiler, Chromium and
# node's npm for the page tests), `package` (the Debian package's tools).
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config git
      libsdl2-dev libopenmpt-dev libxmp-dev libebur128-dev
      libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
      libpng-dev libfreetype-dev libimagequant-dev fonts-dejavu-core
      libgtest-dev libgmock-dev libbenchmark-dev libxxhash-dev
      clang libclang-rt-14-dev xvfb xauth)
for group in "$@"; do
  case "$group" in
    web) pkgs+=(emscripten chromium python3) ;;
    package) pkgs+=(dpkg-dev file) ;;
    *) echo "deps.sh: unknown group '$group' (web, package)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The page tests run under node with npm; a node from elsewhere brings its own npm.
case " $* " in *" web "*) command -v npm >/dev/null 2>&1 || missing+=(npm) ;; esac
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq "${missing[@]}"
fi
