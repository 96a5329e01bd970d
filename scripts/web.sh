#!/usr/bin/env bash
# Builds the show as a web page: build/web/ then holds index.html, retrace.js,
# retrace.wasm and the packed data (data.js, retrace.data), ready for any static
# web server. --serve also serves it on http://127.0.0.1:8000/.
#
# Everything comes from Debian: the compiler is its emscripten package, and
# libopenmpt is built for wasm from Debian's own source package of the very
# version the desktop build links. That library is kept in
# ~/.cache/retrace/ (outside the tree, so that fresh clones, CI's included,
# build it only once per source version and compiler version).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

serve=false
for arg in "$@"; do
  case "$arg" in
    --serve) serve=true ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$arg' (only --serve)" >&2; exit 2 ;;
  esac
done

jobs=$(nproc)
log() { echo "web.sh: $*"; }

bash scripts/deps.sh web
# emcc runs its JavaScript tools with whatever node comes first on PATH;
# Debian's modules for them (acorn and others) live here.
export NODE_PATH=/usr/share/nodejs

# ---- The show's data, made by the native generator ----
log "show data (native build)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target retrace_data_graphics retrace_data_music
data=$root/build/release/data

# ---- libopenmpt for wasm ----
ver=$(dpkg-query -W -f='${Version}' libopenmpt-dev)
emver=$(emcc --version | sed -n '1s/.* \([0-9][0-9.]*\) .*/\1/p')
cache=${RETRACE_CACHE:-$HOME/.cache/retrace}/libopenmpt-$ver-emcc-$emver
if [ -f "$cache/lib/libopenmpt.a" ] && [ -f "$cache/lib/pkgconfig/libopenmpt.pc" ]; then
  log "libopenmpt $ver for wasm: cached in $cache"
else
  log "libopenmpt $ver for wasm: building into $cache"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Apt gets a source list and state of its own: the machine's are left alone.
  mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)\/*$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  [ -n "$mirror" ] || mirror=$(sed -n 's/^deb  *\(http[^ ]*debian\)\/* .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -1)
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  echo "deb-src $mirror bookworm main" >"$work/sources.list"
  aptopts=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
           -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
  # As root, apt fetches as its own user, who cannot write a private directory.
  [ "$(id -u)" -eq 0 ] && aptopts+=(-o APT::Sandbox::User=root)
  apt-get "${aptopts[@]}" -qq update
  (cd "$work" && apt-get "${aptopts[@]}" -qq source "libopenmpt=$ver")
  src=$(find "$work" -maxdepth 1 -type d -name 'libopenmpt-*' | head -1)
  [ -n "$src" ] || { echo "web.sh: Debian's libopenmpt $ver source did not unpack" >&2; exit 1; }
  # --host only tells configure that it cross-compiles (its config.sub knows
  # no emscripten triple), so that it runs none of its test programs.
  (cd "$src" &&
   emconfigure ./configure --host=i686-pc-linux-gnu --prefix="$cache" --disable-shared --enable-static \
     --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
     --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
     --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc >"$work/configure.log" 2>&1 ||
     { tail -30 "$work/configure.log" >&2; exit 1; }
   emmake make -j "$jobs" >"$work/make.log" 2>&1 || { tail -30 "$work/make.log" >&2; exit 1; }
   rm -rf "$cache" && make install >/dev/null)
  rm -rf "$work"
  trap - EXIT
fi

# ---- The page ----
log "the page"
# pkg-config must find the wasm libopenmpt and nothing of the machine's own;
# what an earlier configure found is forgotten, as it may be another cache's.
PKG_CONFIG_LIBDIR=$cache/lib/pkgconfig PKG_CONFIG_PATH= \
  emcmake cmake -S . -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRETRACE_BENCH=OFF \
  -U '*OPENMPT*' -DRETRACE_DATA_DIR="$data" >/dev/null
# and the span tests for wasm, which tests/web runs under node
cmake --build build/web-build -j "$jobs" --target retrace_web test_spans_wasm
out=$root/build/web
rm -rf "$out"
mkdir -p "$out"
cp build/web-build/bin/retrace.js build/web-build/bin/retrace.wasm "$out/"
cp platform/web/index.html "$out/"
# The data tree as the page's file system sees it, under /data.
# (It reminds of a link option on stderr; the page has it.)
python3 /usr/share/emscripten/tools/file_packager.py "$out/retrace.data" --preload "$data@/data" \
  --js-output="$out/data.js" 2> >(grep -v 'FORCE_FILESYSTEM' >&2)
log "wrote $out ($(du -sh "$out" | cut -f1)):"
ls -l "$out"

if $serve; then
  log "serving $out on http://127.0.0.1:8000/ (Ctrl+C ends)"
  exec python3 -m http.server 8000 --bind 127.0.0.1 --directory "$out"
fi
