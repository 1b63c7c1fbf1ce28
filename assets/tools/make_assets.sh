#!/usr/bin/env bash
# Rebuilds the welcome picture, the skin arrows and the hand pointer in assets/ from make_assets.cpp.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -fPIC -O1 -o "$work/make_assets" "$here/make_assets.cpp" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_assets" "$here/.."
