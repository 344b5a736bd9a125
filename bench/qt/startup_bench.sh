#!/usr/bin/env bash
# Start-up time of the window against the floor of any Qt Quick window here:
# velmora-shot --first-frame-time (the real window, on an empty home folder)
# and a bare window of the same size (one rectangle, one line of text), each
# from process start to its first frame on screen, run alternately. Prints both
# medians and their ratio; quote the ratio, never a single time. Where OpenGL is
# drawn by the CPU the window takes Qt Quick's software renderer, so the bare
# window is also timed on that renderer, as a second floor. Runs under a
# virtual display when there is none.
#   bench/qt/startup_bench.sh BUILD_DIR [RUNS] [velmora-shot options...]
set -euo pipefail
build="${1:?usage: startup_bench.sh BUILD_DIR [RUNS] [velmora-shot options...]}"
runs="${2:-9}"
shift $(( $# >= 2 ? 2 : 1 ))
shot="$build/src/app/velmora-shot"
bare="$build/bench/qt/bare_window"
for program in "$shot" "$bare"; do
  [ -x "$program" ] || { echo "no $program; build the project first" >&2; exit 2; }
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" "$runs" "$@"
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# Both run on the render loop Qt picks for them, as the application does.
unset QSG_RENDER_LOOP

# One warm-up run of each: the system's font and library caches are warm, as
# on any second launch.
"$shot" --home "$home" --first-frame-time "$@" >/dev/null 2>&1 || true
"$bare" >/dev/null 2>&1 || true

elapsed() {
  local start frame
  start="$(date +%s.%N)"
  frame="$("$@" 2>/dev/null | tail -n 1)"
  echo "$frame - $start" | bc -l
}

: >"$home/velmora.times"
: >"$home/bare.times"
: >"$home/bare-software.times"
for _ in $(seq "$runs"); do
  elapsed "$shot" --home "$home" --first-frame-time "$@" >>"$home/velmora.times"
  elapsed "$bare" >>"$home/bare.times"
  elapsed env QT_QUICK_BACKEND=software "$bare" >>"$home/bare-software.times"
done

median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
v="$(median "$home/velmora.times")"
b="$(median "$home/bare.times")"
s="$(median "$home/bare-software.times")"
printf 'first frame after start, median of %d alternating runs:\n' "$runs"
printf '  velmora                       %.3f s\n' "$v"
printf '  bare window                   %.3f s   ratio %.2f\n' "$b" "$(echo "$v / $b" | bc -l)"
printf '  bare window, software render  %.3f s   ratio %.2f\n' "$s" "$(echo "$v / $s" | bc -l)"
