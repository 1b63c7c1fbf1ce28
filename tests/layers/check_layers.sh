#!/usr/bin/env bash
# The folders of src/ include downwards only: shell -> copy, list, welcome -> common -> host.
# A folder may include its own headers and those of the folders below it, never one beside or
# above it. Prints every include that runs the wrong way; fails when there is one.
# Usage: check_layers.sh SRC_FOLDER
set -uo pipefail
src="$1"
rank() {
    case "$1" in
    host) echo 0 ;;
    common) echo 1 ;;
    copy | list | welcome) echo 2 ;;
    shell) echo 3 ;;
    *) echo -1 ;;
    esac
}
bad=0
while IFS= read -r line; do
    file="${line%%:*}"
    folder="$(basename "$(dirname "$file")")"
    target="$(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' <<<"${line#*:}")"
    [ -n "$target" ] || continue
    [ "$target" = "$folder" ] && continue
    from="$(rank "$folder")"
    to="$(rank "$target")"
    if [ "$from" -lt 0 ] || [ "$to" -lt 0 ] || [ "$to" -ge "$from" ]; then
        echo "wrong way: ${file#"$src"/} includes $target/"
        bad=1
    fi
done < <(grep -H '^#include "' "$src"/*/*.cpp "$src"/*/*.h)
[ "$bad" -eq 0 ] && echo "every include runs downwards"
exit "$bad"
