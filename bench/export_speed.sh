#!/usr/bin/env bash
# How fast the whole show exports, against how fast it runs headless (the
# drawing alone): H.264 at the default scale, FFV1/FLAC (--lossless), and the
# headless run, each timed ROUNDS times, interleaved, with the builds given
# side by side. Prints the median wall time and real-time factor of each, and
# each file's size. It measures; it asserts nothing.
#
#   bash bench/export_speed.sh [ROUNDS] [BUILD_DIR...]
#
# With two builds (main's and yours, say) each round runs both, one after the
# other, so that the machine's load falls alike on them. EXPORT_ARGS adds
# options to every run: EXPORT_ARGS="--max-seconds 60" times the first minute
# (the factors then count that minute), EXPORT_ARGS="--threads 4" fewer
# drawing threads beside the encoders.
set -u
rounds=${1:-1}
shift || true
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(build/release)
read -r -a extra <<< "${EXPORT_ARGS:-}"
show=170.7  # seconds of show time, the whole show
for ((i = 0; i + 1 < ${#extra[@]}; i++)); do
  [ "${extra[i]}" = --max-seconds ] && show=${extra[i + 1]}
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

declare -A times sizes
for r in $(seq "$rounds"); do
  for kind in headless h264 lossless; do
    for b in "${builds[@]}"; do
      case $kind in
        headless) args=(--headless) file= ;;
        h264) args=(--record "$out/show.mp4") file=$out/show.mp4 ;;
        lossless) args=(--lossless --record "$out/show.mkv") file=$out/show.mkv ;;
      esac
      t0=${EPOCHREALTIME/./}
      "$b/bin/retrace" --data "$b/data" "${extra[@]}" "${args[@]}" </dev/null >/dev/null 2>&1
      t1=${EPOCHREALTIME/./}
      times[$kind,$b]+="$(( (t1 - t0) / 1000 )) "
      [ -n "$file" ] && sizes[$kind,$b]=$(stat -c %s "$file") && rm -f "$file"
    done
  done
done

for kind in headless h264 lossless; do
  for b in "${builds[@]}"; do
    printf '%s\n' ${times[$kind,$b]} | sort -n | awk -v kind="$kind" -v b="$b" -v show="$show" \
      -v size="${sizes[$kind,$b]:-0}" '{ v[NR] = $1 / 1000 }
      END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
            printf "%-9s %-28s median %6.1f s  %5.2fx real time", kind, b, m, show / m;
            if (size > 0) printf "  %6.0f MB", size / 1e6; printf "\n" }'
  done
done
