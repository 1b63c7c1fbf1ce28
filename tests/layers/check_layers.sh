#!/usr/bin/env bash
# The folders of src/ include downwards only: shell -> copy, list, welcome -> common -> host ->
# engine. A folder (with every folder nested in it) may include its own headers and those of the
# folders below it, never one beside or above it. The engine also uses nothing of Qt beyond
# QtCore. Prints every include that breaks a rule; fails when there is one.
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
qtcore="$(find /usr/include -maxdepth 3 -type d -path '*qt6/QtCore' 2>/dev/null | head -n1)"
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
        qt="$(sed -n 's/^#include <\(Q[A-Za-z]*\)>.*/\1/p' <<<"$line")"
        if [ "$folder" = engine ] && [ -n "$qt" ] && [ -n "$qtcore" ] && [ ! -e "$qtcore/$qt" ]; then
            echo "beyond QtCore: $relative includes <$qt>"
            bad=1
        fi
    done < <(grep '^#include ' "$file")
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ "$bad" -eq 0 ] && echo "every include runs downwards; the engine uses QtCore only"
exit "$bad"
