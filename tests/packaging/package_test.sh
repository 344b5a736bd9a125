#!/usr/bin/env bash
# package_test.sh BUILD_DIR
# cpack builds the Debian package from the build folder into a temporary
# folder; it holds exactly the files an install needs, its Depends come from
# the binaries plus the QML modules and fonts the window loads, and its tree
# passes appstreamcli's check of an installed tree.
set -euo pipefail
build="$1"
. "$(dirname "$0")/options_of.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/velmora_*_*.deb)
dpkg-deb -f "$deb"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's#^\./##' | sort >"$work/files"
sort >"$work/expected" <<'LIST'
usr/bin/velmora
usr/bin/velmora-cli
usr/share/applications/org.velmora.velmora.desktop
usr/share/bash-completion/completions/velmora
usr/share/bash-completion/completions/velmora-cli
usr/share/doc/velmora/json.md
usr/share/fish/vendor_completions.d/velmora-cli.fish
usr/share/fish/vendor_completions.d/velmora.fish
usr/share/icons/hicolor/scalable/apps/org.velmora.velmora.svg
usr/share/locale/de/LC_MESSAGES/velmora.mo
usr/share/locale/es/LC_MESSAGES/velmora.mo
usr/share/locale/fr/LC_MESSAGES/velmora.mo
usr/share/man/de/man1/velmora-cli.1.gz
usr/share/man/de/man1/velmora.1.gz
usr/share/man/es/man1/velmora-cli.1.gz
usr/share/man/es/man1/velmora.1.gz
usr/share/man/fr/man1/velmora-cli.1.gz
usr/share/man/fr/man1/velmora.1.gz
usr/share/man/man1/velmora-cli.1.gz
usr/share/man/man1/velmora.1.gz
usr/share/metainfo/org.velmora.velmora.metainfo.xml
usr/share/zsh/vendor-completions/_velmora-cli
LIST
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the list"

[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ (.*//')"
# From the binaries (dpkg-shlibdeps), and what the window loads at run time.
for need in libc6 libstdc++6 libicu72 libplist3 libqt6core6 libqt6gui6 libqt6qml6 libqt6quick6 \
            qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts \
            qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtqml qml6-module-qt-labs-platform \
            fonts-manrope fonts-noto-extra fonts-jetbrains-mono \
            fonts-material-design-icons-iconfont; do
    grep -qx "$need" <<<"$depends" || fail "Depends lacks $need"
done
# Versions of the libraries come with them, as dpkg-shlibdeps gives them.
dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6 (>= ' || fail "libqt6core6 without a version"

dpkg-deb -x "$deb" "$work/unpacked"
out="$(appstreamcli validate-tree --pedantic --no-net --no-color "$work/unpacked" 2>&1)" || fail "validate-tree: $out"
grep -qE '^[EWIP]:' <<<"$out" && fail "validate-tree reports issues: $out"
# The programs in it run.
"$work/unpacked/usr/bin/velmora-cli" --version | grep -qx "velmora-cli [0-9.]*" || fail "velmora-cli --version"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/unpacked/usr/bin/velmora" --version | grep -qx "velmora [0-9.]*" || fail "velmora --version"
exit $status
