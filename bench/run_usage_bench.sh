#!/usr/bin/env bash
# bench/run_usage_bench.sh BUILD_DIR [FILES] [RUNS]
#
# Times `velmora-cli usage` (the map of a synthetic home of about FILES files,
# default 300,000, and the parts of the disk outside it) against GNU du over
# the same home and the same places, one file system each (`du -sxB1`), best
# and mean of RUNS runs (default 3), caches warm. The places are the ones the
# command itself lists for this machine; run it as the user whose rights the
# figure is for.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/run_usage_bench.sh BUILD_DIR [FILES] [RUNS]
Times velmora-cli usage on a synthetic home of about FILES files (default
300000) and the parts of the disk outside it against du -sxB1 of the same,
best and mean of RUNS runs (default 3).
EOF
}
bad() {
    echo "run_usage_bench.sh: $1" >&2
    usage >&2
    exit 2
}
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --) shift; args+=("$@"); break ;;
        -?*) bad "unknown option '$1'" ;;
        *) args+=("$1") ;;
    esac
    shift
done
[ ${#args[@]} -ge 1 ] || bad "BUILD_DIR is missing"
[ ${#args[@]} -le 3 ] || bad "unexpected argument '${args[3]}'"
build="${args[0]}"
files="${args[1]:-300000}"
runs="${args[2]:-3}"
[[ "$files" =~ ^[1-9][0-9]*$ ]] || bad "FILES must be a whole number above 0, not '$files'"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || bad "RUNS must be a whole number above 0, not '$runs'"
[ -x "$build/bench/make_home" ] && [ -x "$build/src/cli/velmora-cli" ] ||
    bad "no bench/make_home and src/cli/velmora-cli in '$build': build the project there first"
build="$(cd "$build" && pwd)"
cli="$build/src/cli/velmora-cli"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
home="$work/home"

echo "== building a synthetic home of about $files files"
"$build/bench/make_home" "$home" "$files"
sync
"$cli" usage --home "$home" --layout linux --json -q >"$work/usage.json"
mapfile -t places < <(jq -r '.outside[].paths[]' "$work/usage.json")
echo "   home $(du -sh "$home" | cut -f1); places outside it: ${places[*]}"

echo "== warming the caches"
du -sxB1 "$home" "${places[@]}" >/dev/null 2>&1 || true

echo "== timing ($runs runs each, CPUs online: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg))"
# du reads folders it may not open too, and says so: its status is not the point here.
hyperfine --style basic --warmup 1 --runs "$runs" -N -i --export-json "$work/times.json" \
    -n du "du -sxB1 $home ${places[*]}" \
    -n usage "$cli usage --home $home --layout linux -q" >/dev/null
jq -r '.results[] | "\(.command)\tmin \(.min * 1000 | floor) ms\tmean \(.mean * 1000 | floor) ms\tuser \(.user * 1000 | floor) ms\tsystem \(.system * 1000 | floor) ms"' \
    "$work/times.json" | column -t -s $'\t'
jq -r '.results as $r | ($r[] | select(.command == "du")) as $du | ($r[] | select(.command != "du")) |
       "ratio \(.command)/du: best \((.min / $du.min * 100 | round) / 100)  mean \((.mean / $du.mean * 100 | round) / 100)"' \
    "$work/times.json"

echo "== the disk, to the byte"
jq -r '.disk as $d | ([.homeBytes, (.held | map(.bytes) | add // 0), (.outside | map(.bytes // 0) | add // 0), $d.reservedBytes, $d.availableBytes] | add) as $sum |
       "   home + held + outside + reserved + available = \($sum), size \($d.totalBytes): \(if $sum == $d.totalBytes then "ok" else "MISMATCH" end)"' \
    "$work/usage.json"
