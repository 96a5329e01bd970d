#!/usr/bin/env bash
# Time from Esc or a signal to the player's exit, at random points of a run:
# in the window (Esc, SIGINT, Esc during a --start-scene lead-in), headless
# (SIGINT) and while exporting (SIGINT). Prints every time and the median and
# largest of each kind, in milliseconds. It measures; it asserts nothing.
#
#   bash bench/exit_latency.sh [BUILD_DIR] [TRIALS]
#
# Without a display it starts Xvfb on :77. Sound goes to SDL's dummy driver
# unless SDL_AUDIODRIVER says otherwise.
set -u
build=${1:-build/release}
trials=${2:-10}
bin=$build/bin/retrace
xkey=$build/bin/retrace-xkey
data=$build/data
out=$(mktemp -d)
trap 'rm -rf "$out"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :77 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:77
  sleep 1
fi

now_ms() { echo "${EPOCHREALTIME/./}" | awk '{ printf "%.1f", $1 / 1000 }'; }

# One trial: start the player with $2..., wait a random 0.5-3 s, stop it by
# $1 (esc or int), print the milliseconds until it has exited.
trial() {
  local how=$1
  shift
  "$bin" --data "$data" "$@" </dev/null >/dev/null 2>&1 &
  local pid=$!
  if [ "$how" = esc ]; then
    # The window must be up before a key can reach it.
    for _ in $(seq 100); do "$xkey" Shift_L >/dev/null 2>&1 && break; sleep 0.05; done
  fi
  sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.5 + 2.5 * r / 32768 }')"
  local t0
  t0=$(now_ms)
  if [ "$how" = esc ]; then "$xkey" Escape >/dev/null 2>&1; else kill -INT "$pid"; fi
  wait "$pid"
  local t1
  t1=$(now_ms)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", b - a }'
}

summary() {
  local name=$1
  shift
  local times=()
  for _ in $(seq "$trials"); do times+=("$(trial "$@")"); done
  printf '%-34s' "$name"
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1; s = s " " $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
          printf "median %6.1f ms  max %6.1f ms  [%s ]\n", m, v[NR], s }'
}

summary "window, Esc" esc
summary "window, SIGINT" int
summary "window, Esc in --start-scene lead-in" esc --start-scene 8
summary "headless, SIGINT" int --headless
summary "export H.264, SIGINT" int --record "$out/x.mp4"
summary "export lossless, SIGINT" int --lossless --record "$out/x.mkv"
