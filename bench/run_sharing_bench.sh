#!/usr/bin/env bash
# bench/run_sharing_bench.sh BUILD_DIR [FILES] [RUNS] [BASELINE_BUILD_DIR]
#
# The scan where blocks may be shared or compressed, against the same scan on
# ext4: builds the same synthetic home (make_home, same FILES) on three sparse
# loop images in a temporary folder (ext4, btrfs mounted compress=zstd:1, XFS
# with reflinks), mounted in a private mount namespace, warms the caches and
# times du and the Linux layout's scan on each (best and mean of RUNS runs),
# with the ratios btrfs/ext4 and XFS/ext4 and the cost per extent read; then
# the peak memory of one scan on each. With BASELINE_BUILD_DIR (a build of
# another commit), its scan is timed on the ext4 image too. Needs root (loop
# devices, mounting).
set -euo pipefail
if [ "${VELMORA_IN_NAMESPACE:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "mounting loop images needs root" >&2; exit 2; }
    exec env VELMORA_IN_NAMESPACE=1 unshare --mount --propagation private "$0" "$@"
fi
build="$(cd "${1:?usage: run_sharing_bench.sh BUILD_DIR [FILES] [RUNS] [BASELINE_BUILD_DIR]}" && pwd)"
files="${2:-300000}"
runs="${3:-7}"
baseline="${4:-}"
[ -n "$baseline" ] && baseline="$(cd "$baseline" && pwd)"
bench="$build/bench"
work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-sharing-bench-XXXXXX")"
cleanup() { for m in ext4 btrfs xfs; do umount "$work/$m" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
size=$(( files / 1000 * 40 + 4096 ))M

for fs in ext4 btrfs xfs; do
    truncate -s "$size" "$work/$fs.img"
    case $fs in
        ext4) mkfs.ext4 -q -F "$work/$fs.img"; opts=loop ;;
        btrfs) mkfs.btrfs -q -f "$work/$fs.img" >/dev/null; opts=loop,compress=zstd:1 ;;
        xfs) mkfs.xfs -q -f -m reflink=1 "$work/$fs.img"; opts=loop ;;
    esac
    mkdir -p "$work/$fs"
    mount -o "$opts" "$work/$fs.img" "$work/$fs"
    echo "== $fs: building a synthetic home of about $files files"
    "$bench/make_home" "$work/$fs/home" "$files" >/dev/null
    sync
    du -sB1 "$work/$fs/home" >/dev/null
    "$bench/scan_bench" "$work/$fs/home" --once --layout linux >/dev/null
    echo "   $("$bench/count_extents" "$work/$fs/home")"
done

echo "== timing ($runs runs each, CPUs online: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg))"
commands=()
for fs in ext4 btrfs xfs; do
    commands+=(-n "du-$fs" "du -sB1 $work/$fs/home" -n "scan-$fs" "$bench/scan_bench $work/$fs/home --once --layout linux")
done
[ -n "$baseline" ] && commands+=(-n "baseline-scan-ext4" "$baseline/bench/scan_bench $work/ext4/home --once --layout linux")
hyperfine --style basic --warmup 1 --runs "$runs" -N --export-json "$work/times.json" "${commands[@]}" >/dev/null
jq -r '.results[] | "\(.command)\tmin \(.min * 1000 | floor) ms\tmean \(.mean * 1000 | floor) ms\tuser \(.user * 1000 | floor) ms\tsystem \(.system * 1000 | floor) ms"' \
    "$work/times.json" | column -t -s $'\t'
jq -r '.results as $r | ($r[] | select(.command == "scan-ext4")) as $e |
       ($r[] | select(.command != "scan-ext4" and (.command | startswith("du") | not))) |
       "ratio \(.command)/scan-ext4: best \((.min / $e.min * 100 | round) / 100)  mean \((.mean / $e.mean * 100 | round) / 100)  cpu \(((.user + .system) / ($e.user + $e.system) * 100 | round) / 100)"' \
    "$work/times.json"
for fs in btrfs xfs; do
    extents=$("$bench/count_extents" "$work/$fs/home" | awk '{print $3}')
    jq -r --arg fs "$fs" --argjson n "$extents" '.results as $r | ($r[] | select(.command == "scan-ext4")) as $e |
        ($r[] | select(.command == "scan-" + $fs)) as $s |
        "cost per extent on \($fs): \((($s.min - $e.min) / $n * 1e9 | round)) ns wall, \(((($s.user + $s.system) - ($e.user + $e.system)) / $n * 1e9 | round)) ns of CPU (\($n) extents)"' \
        "$work/times.json"
done

for fs in ext4 btrfs xfs; do
    echo "== peak memory of one scan on $fs"
    /usr/bin/time -v "$bench/scan_bench" "$work/$fs/home" --once --layout linux 2>"$work/time.txt" >/dev/null
    grep -E "Maximum resident set size|Elapsed" "$work/time.txt" | sed 's/^\s*/   /'
    if [ -n "$baseline" ] && [ "$fs" = ext4 ]; then
        /usr/bin/time -v "$baseline/bench/scan_bench" "$work/$fs/home" --once --layout linux 2>"$work/time.txt" >/dev/null
        grep -E "Maximum resident set size" "$work/time.txt" | sed 's/^\s*/   baseline: /'
    fi
done
