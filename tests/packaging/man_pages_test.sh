#!/usr/bin/env bash
# man_pages_test.sh MAN_DIR VELMORA_CLI [VELMORA]
# Each manual page, English and translated, renders with man -l without a
# warning and names every option its program's help lists; velmora-cli(1) also
# names every category.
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

# The English pages, then each translation (man_dir/LANGUAGE/) with the same
# checks: commands, options and category ids are never translated, and a
# translation has as many sections as the English page.
commands="$(commands_of "$cli")"
cli_options="$(for command in $commands; do options_of "$cli" "$command"; done | sort -u)"
if [ -n "$window" ]; then window_options="$(options_of env -u DISPLAY -u WAYLAND_DISPLAY "$window")"; fi
sections() { grep -c '^[^[:space:]]' "$1"; }
# check_page NAME RENDERED ENGLISH_COPY WORDS...: every word named, and for a
# translation as many sections as the English page (kept in ENGLISH_COPY).
check_page() {
    local name="$1" page="$2" english="$3" word
    shift 3
    [ -s "$page" ] || fail "$name renders empty"
    for word in "$@"; do grep -qe "$word\b" "$page" || fail "$name does not mention $word"; done
    if [ -z "$folder" ]; then
        cp "$page" "$english"
    elif [ "$(sections "$page")" != "$(sections "$english")" ]; then
        fail "$name has $(sections "$page") sections, the English page $(sections "$english")"
    fi
}
for folder in "" $(cd "$man_dir" && for d in */; do [ -f "$d/velmora-cli.1" ] && echo "${d%/}"; done); do
    dir="$man_dir${folder:+/$folder}"
    name="${folder:+$folder/}velmora-cli.1"
    render "$dir/velmora-cli.1" >"$work/cli.txt"
    check_page "$name" "$work/cli.txt" "$work/cli-en.txt" $commands $cli_options
    for layout in linux macos; do
        ids="$(category_ids "$cli" "$layout")"
        [ -n "$ids" ] || fail "no category ids for $layout"
        for id in $ids; do
            grep -qw -e "$id" "$work/cli.txt" || fail "$name does not mention the category $id ($layout)"
        done
    done
    # The gzip copy that is installed is the same page.
    cmp -s "$dir/velmora-cli.1" <(gzip -dc "$dir/velmora-cli.1.gz") || fail "$name.gz differs"
    if [ -z "$folder" ]; then grep -q '^NAME' "$work/cli.txt" || fail "velmora-cli.1 has no NAME section"; fi

    if [ -n "$window" ]; then
        render "$dir/velmora.1" >"$work/window.txt"
        check_page "${folder:+$folder/}velmora.1" "$work/window.txt" "$work/window-en.txt" $window_options
    fi
done
exit $status
