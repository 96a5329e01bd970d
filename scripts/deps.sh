#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config git
      libsdl2-dev libopenmpt-dev libxmp-dev libebur128-dev
      libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
      libpng-dev libfreetype-dev libimagequant-dev fonts-dejavu-core
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev xvfb xauth
      file)  # file: CPack finds the programs dpkg-shlibdeps reads with it
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq "${missing[@]}"
fi
