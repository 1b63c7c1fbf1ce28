#!/usr/bin/env bash
# Checks a built carvelo_<version>_amd64.deb: every file it must install and nothing outside
# /usr, a stripped program, the launcher link, its dependencies, and the desktop entry and
# metainfo through the validators the desktop uses (where installed).
# Usage: check_deb.sh PACKAGE.deb
set -uo pipefail

deb="$1"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

work="$(mktemp -d -t carvelo-deb.XXXXXX)"
trap 'rm -rf -- "$work"' EXIT

dpkg-deb -c "$deb" > "$work/contents" || { echo "FAIL: dpkg-deb cannot read $deb"; exit 1; }
dpkg-deb -x "$deb" "$work/root"

expected=(
    ./usr/bin/carvelo
    ./usr/lib/carvelo/carvelo
    ./usr/lib/carvelo/HAND-M.CUR
    ./usr/lib/carvelo/x/o.cjs
    ./usr/lib/carvelo/Splash/welcome.png
    "./usr/lib/carvelo/Samples/Read Me.txt"
    ./usr/share/applications/carvelo.desktop
    ./usr/share/metainfo/org.example.carvelo.metainfo.xml
    ./usr/share/man/man1/carvelo.1.gz
    ./usr/share/icons/hicolor/scalable/apps/carvelo.svg
)
for size in 16 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/carvelo.png")
done
for path in "${expected[@]}"; do
    grep -qF -- " $path" "$work/contents" || fail "missing $path"
done
awk '{print $6}' "$work/contents" | grep -v '^\./usr/' | grep -v '^\./$' \
    | while read -r outside; do fail "installs outside /usr: $outside"; done

[ "$(readlink "$work/root/usr/bin/carvelo")" = "../lib/carvelo/carvelo" ] \
    || fail "usr/bin/carvelo is not the link to ../lib/carvelo/carvelo"
file -b "$work/root/usr/lib/carvelo/carvelo" | grep -q ', stripped' \
    || fail "the program is not stripped: $(file -b "$work/root/usr/lib/carvelo/carvelo")"
for size in 16 256; do
    png="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/carvelo.png"
    file -b "$png" | grep -q "$size x $size" || fail "icon $size: $(file -b "$png")"
done
gzip -t "$work/root/usr/share/man/man1/carvelo.1.gz" || fail "the manual page is not gzip"

depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6widgets6 libqt6dbus6 libc6 qt6-qpa-plugins fonts-liberation; do
    grep -q "\b$package\b" <<<"$depends" || fail "Depends lacks $package: $depends"
done
grep -q qt6-translations-l10n <<<"$(dpkg-deb -f "$deb" Recommends)" \
    || fail "Recommends lacks qt6-translations-l10n"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/carvelo.desktop" \
        || fail "desktop-file-validate"
else
    echo "SKIPPED: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.example.carvelo.metainfo.xml" \
        || fail "appstreamcli validate"
else
    echo "SKIPPED: appstreamcli is not installed"
fi

[ "$failed" -eq 0 ] && echo "Package $deb: all checks passed"
exit "$failed"
