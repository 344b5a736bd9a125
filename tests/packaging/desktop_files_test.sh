#!/usr/bin/env bash
# desktop_files_test.sh SOURCE_DIR METAINFO VERSION DESKTOP
# The desktop entry passes desktop-file-validate without a word (no hints);
# the AppStream metadata passes appstreamcli's pedantic check without an
# issue, carries the project's version, and its screenshots are pictures of
# this repository. Both carry every language of po/LINGUAS.
set -euo pipefail
source_dir="$1" metainfo="$2" version="$3" desktop="$4"
. "$(dirname "$0")/options_of.sh"

out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] && echo "desktop-file-validate: no errors, warnings or hints" || fail "desktop-file-validate says: $out"
main=$(sed -n 's/^Categories=//p' "$desktop" | tr ';' '\n' |
       grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$main" = 1 ] || fail "the desktop entry has $main main categories"
grep -q '^Keywords=.\+' "$desktop" || fail "the desktop entry has no Keywords"
grep -qx 'Icon=org.velmora.velmora' "$desktop" || fail "the icon is not named after the application id"

out="$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1)" || fail "appstreamcli: $out"
echo "$out"
grep -qE '^[EWIP]:' <<<"$out" && fail "appstreamcli reports issues"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "no release $version in the metadata"
grep -q '<launchable type="desktop-id">org.velmora.velmora.desktop</launchable>' "$metainfo" || fail "no launchable"
shots=$(grep -o '<image[^>]*>[^<]*/docs/screenshots/[^<]*</image>' "$metainfo" | sed 's#.*/docs/screenshots/##; s#</image>##')
[ -n "$shots" ] || fail "no screenshots"
for shot in $shots; do
    [ "$(head -c 8 "$source_dir/docs/screenshots/$shot" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "docs/screenshots/$shot is not a PNG picture in the repository"
done
for language in $(grep -v '^#' "$source_dir/po/LINGUAS"); do
    for key in GenericName Comment Keywords; do
        grep -q "^$key\[$language\]=.\+" "$desktop" || fail "the desktop entry has no $key[$language]"
    done
    grep -q "<summary xml:lang=\"$language\">" "$metainfo" || fail "the metadata has no summary in $language"
    grep -q "<caption xml:lang=\"$language\">" "$metainfo" || fail "the metadata has no captions in $language"
done
exit $status
