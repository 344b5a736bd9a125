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

usage() {
  cat <<'EOF'
usage: bench/qt/startup_bench.sh BUILD_DIR [RUNS] [velmora-shot options...]
Times process start to the first frame of the window (velmora-shot
--first-frame-time) and of a bare Qt Quick window, alternately, RUNS times each
(default 9); prints the medians and their ratio. Runs under xvfb-run when there
is no display.
EOF
}
bad() {
  echo "startup_bench.sh: $1" >&2
  usage >&2
  exit 2
}
for arg in "$@"; do
  case "$arg" in -h | --help) usage; exit 0 ;; esac
done
[ $# -ge 1 ] || bad "BUILD_DIR is missing"
case "$1" in -?*) bad "unknown option '$1'" ;; esac
build="$1"
shift
runs=9
if [ $# -ge 1 ] && [[ "$1" != -* ]]; then
  [[ "$1" =~ ^[1-9][0-9]*$ ]] || bad "RUNS must be a whole number above 0, not '$1'"
  runs="$1"
  shift
fi
shot="$build/src/app/velmora-shot"
bare="$build/bench/qt/bare_window"
for program in "$shot" "$bare"; do
  [ -x "$program" ] || bad "no $program; build the project first"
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
# A warm-up that fails (velmora-shot refusing the options given for it, say)
# stops here with its message rather than timing nothing.
status=0
"$shot" --home "$home" --first-frame-time "$@" >/dev/null 2>"$home/shot.err" || status=$?
if [ "$status" != 0 ]; then
  cat "$home/shot.err" >&2
  exit "$status"
fi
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
