#!/usr/bin/env bash
# Start-up time of the window: from process start to the first frame on
# screen, measured with velmora-shot --first-frame-time on an empty home
# folder. Runs under a virtual display when there is none.
#   bench/qt/startup_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build="${1:?usage: startup_bench.sh BUILD_DIR [RUNS]}"
runs="${2:-10}"
shot="$build/src/app/velmora-shot"
[ -x "$shot" ] || { echo "no $shot; build the project first" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# The application's own render loop, not the screenshot default.
export QSG_RENDER_LOOP="${QSG_RENDER_LOOP:-threaded}"

# One warm-up run fills the font and shader caches, as any second launch has them.
"$shot" --home "$home" --first-frame-time >/dev/null 2>&1 || true

times=()
for _ in $(seq "$runs"); do
  start="$(date +%s.%N)"
  frame="$("$shot" --home "$home" --first-frame-time 2>/dev/null | tail -n 1)"
  times+=("$(echo "$frame - $start" | bc -l)")
done
printf '%s\n' "${times[@]}" | sort -n | awk '
  { t[NR] = $1 }
  END {
    med = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "first frame after start: min %.3f s, median %.3f s, max %.3f s (%d runs)\n", t[1], med, t[NR], NR
  }'
