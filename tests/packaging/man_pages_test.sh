#!/usr/bin/env bash
# man_pages_test.sh MAN_DIR VELMORA_CLI [VELMORA]
# Each manual page renders with man -l without a warning and names every
# option its program's help lists; velmora-cli(1) also names every category.
set -euo pipefail
man_dir="$1" cli="$2" window="${3:-}"
. "$(dirname "$0")/options_of.sh"

render() {
    # No hyphenation, so no option is split at a line's end.
    LC_ALL=C.UTF-8 MANWIDTH=100 MANROFFOPT=-rHY=0 man --warnings -l "$1" 2>"$work/warnings"
    if [ -s "$work/warnings" ]; then fail "$1 renders with warnings: $(cat "$work/warnings")"; fi
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

render "$man_dir/velmora-cli.1" >"$work/cli.txt"
[ -s "$work/cli.txt" ] || fail "velmora-cli.1 renders empty"
grep -q '^NAME' "$work/cli.txt" || fail "velmora-cli.1 has no NAME section"
for option in $( (options_of "$cli" scan; options_of "$cli" clean) | sort -u); do
    grep -qe "$option\b" "$work/cli.txt" || fail "velmora-cli.1 does not mention $option"
done
for layout in linux macos; do
    ids="$(category_ids "$cli" "$layout")"
    [ -n "$ids" ] || fail "no category ids for $layout"
    for id in $ids; do
        grep -qw -e "$id" "$work/cli.txt" || fail "velmora-cli.1 does not mention the category $id ($layout)"
    done
done
# The gzip copy that is installed is the same page.
cmp -s "$man_dir/velmora-cli.1" <(gzip -dc "$man_dir/velmora-cli.1.gz") || fail "velmora-cli.1.gz differs"

if [ -n "$window" ]; then
    render "$man_dir/velmora.1" >"$work/window.txt"
    for option in $(options_of env -u DISPLAY -u WAYLAND_DISPLAY "$window"); do
        grep -qe "$option\b" "$work/window.txt" || fail "velmora.1 does not mention $option"
    done
fi
exit $status
