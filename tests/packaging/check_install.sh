#!/usr/bin/env bash
# Installs a build into a scratch folder as the package does (prefix /usr) and checks that the
# install manifest names every installed file and link and that the launcher reaches the program.
# Usage: check_install.sh BUILD_DIR
set -uo pipefail

build="$1"
work="$(mktemp -d -t carvelo-install.XXXXXX)"
trap 'rm -rf -- "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null \
    || { echo "FAIL: cmake --install"; exit 1; }
(cd "$work/root" && find . \( -type f -o -type l \) -printf '/%P\n' | sort) > "$work/installed"
sed "s#^$work/root##" "$build/install_manifest.txt" | sort > "$work/manifest"
if ! diff -u "$work/manifest" "$work/installed" > "$work/diff"; then
    fail "installed files and install manifest differ:"
    sed 's/^/  /' "$work/diff"
fi

if ! { [ -x "$work/root/usr/bin/carvelo" ] && [ -L "$work/root/usr/bin/carvelo" ]; }; then
    fail "usr/bin/carvelo is not a link to the program"
fi
[ "$(readlink -f "$work/root/usr/bin/carvelo")" = "$(readlink -f "$work/root/usr/lib/carvelo/carvelo")" ] \
    || fail "usr/bin/carvelo leads to $(readlink -f "$work/root/usr/bin/carvelo")"

exit "$failed"
