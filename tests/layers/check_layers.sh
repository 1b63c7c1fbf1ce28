#!/usr/bin/env bash
# The folders of src/ include downwards only: shell -> copy, list, welcome -> common -> host ->
# engine. A folder (with every folder nested in it) may include its own headers and those of the
# folders below it, never one beside or above it. Each folder is a library that links only the
# ones below it, so the build already refuses a call that runs the wrong way, and the engine's
# library sees no Qt headers beyond QtCore's; what no linker sees is a header used only for its
# inline code or its types, and that is what this check is for. Prints every include that breaks
# the rule; fails when there is one.
# Usage: check_layers.sh SRC_FOLDER
set -uo pipefail
src="$1"
rank() {
    case "$1" in
    engine) echo 0 ;;
    host) echo 1 ;;
    common) echo 2 ;;
    copy | list | welcome) echo 3 ;;
    shell) echo 4 ;;
    *) echo -1 ;;
    esac
}
bad=0
while IFS= read -r file; do
    relative="${file#"$src"/}"
    folder="${relative%%/*}"
    [ "$folder" = "$relative" ] && continue # main.cpp and the like sit above every folder
    while IFS= read -r line; do
        target="$(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' <<<"$line")"
        if [ -n "$target" ] && [ "$target" != "$folder" ]; then
            from="$(rank "$folder")"
            to="$(rank "$target")"
            if [ "$from" -lt 0 ] || [ "$to" -lt 0 ] || [ "$to" -ge "$from" ]; then
                echo "wrong way: $relative includes $target/"
                bad=1
            fi
        fi
    done < <(grep '^#include ' "$file")
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ "$bad" -eq 0 ] && echo "every include runs downwards"
exit "$bad"
