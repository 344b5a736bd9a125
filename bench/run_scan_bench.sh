#!/usr/bin/env bash
# bench/run_scan_bench.sh [--cold] BUILD_DIR [FILES] [RUNS]
#
# Builds a synthetic home of about FILES files (default 300,000) in a temporary
# folder, warms the caches, then times GNU du against the full scan in both
# layouts (also with the progress counter the companion shows on a terminal)
# and against one diskUsage walk of the whole home (best and mean of RUNS
# runs), checks the map's total against du and each place's measured size
# against find's block counts, and reports the scan's peak memory and CPU time.
#
# --cold drops the page cache before every run of every side (as after a
# reboot; needs root), and times du against the scan only.
#
# Then a repository of 200,000 tracked files with an ignored node_modules
# (bench/add_repo.sh) joins a copy of the home, and du and the Linux scan
# are timed on the home without it and with it in one run: what reading the
# repository's index adds.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/run_scan_bench.sh [--cold] BUILD_DIR [FILES] [RUNS]
Builds a synthetic home of about FILES files (default 300000) in a temporary
folder and times the full scan against du -sB1 of it, best and mean of RUNS
runs (default 7); checks the map's total and each place's size.
  --cold  drop the page cache before every run (needs root)
EOF
}
bad() {
    echo "run_scan_bench.sh: $1" >&2
    usage >&2
    exit 2
}
cold=0
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --cold) cold=1 ;;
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
runs="${args[2]:-7}"
[[ "$files" =~ ^[1-9][0-9]*$ ]] || bad "FILES must be a whole number above 0, not '$files'"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || bad "RUNS must be a whole number above 0, not '$runs'"
for program in make_home scan_bench; do
    [ -x "$build/bench/$program" ] || bad "no bench/$program in '$build': build the project there first"
done
if [ "$cold" = 1 ] && { [ "$(id -u)" -ne 0 ] || ! [ -w /proc/sys/vm/drop_caches ]; }; then
    echo "--cold drops the page cache, which needs root" >&2
    exit 2
fi
bench="$(cd "$build" && pwd)/bench"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
home="$work/home"

echo "== building a synthetic home of about $files files"
"$bench/make_home" "$home" "$files"
echo "   $(find "$home" -type f | wc -l) files, $(find "$home" -type d | wc -l) folders, $(du -sh "$home" | cut -f1)"

echo "== warming the caches"
# The new home's blocks are written out first, so that writing them back does not land in a timed run.
sync
du -sB1 "$home" >/dev/null
find "$home" -printf '' >/dev/null
"$bench/scan_bench" "$home" --once >/dev/null

if [ "$cold" = 1 ]; then
    echo "== timing from a cold cache ($runs runs each, CPUs online: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg))"
    hyperfine --style basic --runs "$runs" -N --export-json "$work/times.json" \
        --prepare "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'" \
        -n du "du -sB1 $home" \
        -n scan "$bench/scan_bench $home --once" \
        -n scan-linux "$bench/scan_bench $home --once --layout linux" >/dev/null
else
    echo "== timing ($runs runs each, CPUs online: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg))"
    hyperfine --style basic --warmup 1 --runs "$runs" -N --export-json "$work/times.json" \
        -n du "du -sB1 $home" \
        -n scan "$bench/scan_bench $home --once" \
        -n scan-linux "$bench/scan_bench $home --once --layout linux" \
        -n scan-progress "$bench/scan_bench $home --once --progress" \
        -n measure-home "$bench/scan_bench $home --once --measure-home" >/dev/null
fi
jq -r '.results[] | "\(.command)\tmin \(.min * 1000 | floor) ms\tmean \(.mean * 1000 | floor) ms\tuser \(.user * 1000 | floor) ms\tsystem \(.system * 1000 | floor) ms"' \
    "$work/times.json" | column -t -s $'\t'
jq -r '.results as $r | ($r[] | select(.command == "du")) as $du |
       ($r[] | select(.command != "du")) |
       "ratio \(.command)/du: best \((.min / $du.min * 100 | round) / 100)  mean \((.mean / $du.mean * 100 | round) / 100)  cpu \(((.user + .system) / ($du.user + $du.system) * 100 | round) / 100)"' \
    "$work/times.json"

echo "== the map of the home folder against du (Linux layout)"
mapped=$("$bench/scan_bench" "$home" --map-total --layout linux)
counted=$(du -sB1 "$home" | cut -f1)
if [ "$mapped" = "$counted" ]; then echo "   map $mapped, du $counted: ok"; else echo "   map $mapped, du $counted: MISMATCH"; fi

echo "== each place's size against find"
status=0
while IFS=$'\t' read -r place bytes _; do
    if [ -e "$home/$place" ]; then
        # Files with one link; the home's files with several share them with another place (the map's check counts those).
        expected=$(find "$home/$place" -type f -links 1 -printf '%b\n' | awk '{s += $1} END {printf "%d", s * 512}')
    else
        expected=0
    fi
    if [ "$bytes" = "$expected" ]; then mark=ok; else mark="MISMATCH (find: $expected)"; status=1; fi
    printf '%-48s %14s  %s\n' "$place" "$bytes" "$mark"
done < <("$bench/scan_bench" "$home" --places)

echo "== a repository of 200,000 tracked files with a node_modules, in a copy of the home"
cp -a "$home" "$work/with-repo"
"$(dirname "${BASH_SOURCE[0]}")/add_repo.sh" "$work/with-repo/Projects/monorepo" 200000 | sed 's/^/   /'
sync
du -sB1 "$work/with-repo" >/dev/null
"$bench/scan_bench" "$work/with-repo" --once --layout linux >/dev/null
hyperfine --style basic --warmup 1 --runs "$runs" -N --export-json "$work/repo-times.json" \
    -n du "du -sB1 $home" \
    -n scan-linux "$bench/scan_bench $home --once --layout linux" \
    -n du-with-repo "du -sB1 $work/with-repo" \
    -n scan-linux-with-repo "$bench/scan_bench $work/with-repo --once --layout linux" >/dev/null
jq -r '.results[] | "\(.command)\tmin \(.min * 1000 | floor) ms\tmean \(.mean * 1000 | floor) ms"' \
    "$work/repo-times.json" | column -t -s $'\t'
jq -r '.results as $r | ($r[] | select(.command == "du")) as $du | ($r[] | select(.command == "du-with-repo")) as $dur |
       ($r[] | select(.command == "scan-linux")) as $s | ($r[] | select(.command == "scan-linux-with-repo")) as $sr |
       "ratio scan-linux/du: best \(($s.min / $du.min * 100 | round) / 100)  with the repository: best \(($sr.min / $dur.min * 100 | round) / 100)"' \
    "$work/repo-times.json"
if "$bench/../src/cli/velmora-cli" scan --home "$work/with-repo" --layout linux --json 2>/dev/null |
    jq -e '[.categories[].items[] | select((.url // "") | endswith("monorepo/node_modules"))] | length == 1' >/dev/null; then
    echo "   the ignored node_modules is offered"
else
    echo "   the ignored node_modules is NOT offered"; status=1
fi
rm -rf "$work/with-repo"

for layout in macos linux; do
    echo "== peak memory of one scan ($layout layout)"
    /usr/bin/time -v "$bench/scan_bench" "$home" --once --layout "$layout" 2>"$work/time.txt" >/dev/null
    grep -E "Maximum resident set size|Elapsed|User time|System time" "$work/time.txt" | sed 's/^\s*/   /'
done
exit $status
