#!/usr/bin/env bash
# Starts the real carvelo on a virtual display and drives it with xdotool as a person would:
# choices in the drive pickers by keyboard, "Start Copying", confirming "Done.". Then checks the
# copied tree on disk and the carvelo.ui log. One case per copy direction.
# Usage: e2e_window.sh PATH_TO_CARVELO
set -uo pipefail

exe="$1"
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

work="$(mktemp -d -t carvelo-e2e.XXXXXX)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf -- "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$work/log" ] && sed 's/^/  log: /' "$work/log"
    exit 1
}

# A display of our own.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
# The program opens real windows on that display, also when the tests around it run offscreen.
unset QT_QPA_PLATFORM

# Waits until the log has a line containing $1 (up to 30 s).
wait_log() {
    for _ in $(seq 300); do
        grep -qF -- "$1" "$work/log" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the log never said: $1"
}

# Starts carvelo with the given direction ("True" card to computer) and waits for its window.
start_app() {
    rm -rf -- "$work/config" "$work/log"
    mkdir -p "$work/config/Orvane"
    printf '[Carvelo]\nOption1=%s\nShowAgain=1\n' "$1" >"$work/config/Orvane/Carvelo.conf"
    XDG_CONFIG_HOME="$work/config" QT_LOGGING_RULES="carvelo.*=true" \
        CARVELO_DRIVES="C:fixed:PC:$work/pc;E:removable:CARD:$work/card" \
        "$exe" >"$work/log" 2>&1 &
    app_pid=$!
    window=""
    # Up to 30 s: a first start on a fresh machine builds the font caches.
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name '^Carvelo$' 2>/dev/null | head -n1)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        # What the display holds, and whether the program still runs, for whoever reads this.
        state="exited"
        kill -0 "$app_pid" 2>/dev/null && state="still running"
        names="$(xdotool search --name '.' getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|')"
        fail "the main window did not appear in 30 s (program $state; windows: ${names:-none})"
    fi
    xdotool windowfocus --sync "$window"
    sleep 0.5
}

stop_app() {
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
}

key() { xdotool key --delay 80 "$@"; sleep 0.3; }

# Answers the focused message box once the log shows its text: Return for its default button,
# or the key given.
confirm() {
    wait_log "$1"
    sleep 0.5
    key "${2:-Return}"
}

# Card to computer: the card's root files and folders land in the chosen disk's root.
mkdir -p "$work/card/DCIM/100CARD" "$work/card/MISC" "$work/pc"
printf 'first picture\n' >"$work/card/DCIM/100CARD/IMG_0001.JPG"
head -c 300000 /dev/urandom >"$work/card/DCIM/100CARD/IMG_0002.JPG"
printf 'notes\n' >"$work/card/notes.txt"
printf 'misc\n' >"$work/card/MISC/a.txt"

start_app True
# Focus starts on the card picker: choose the card, then the disk, then Start Copying.
key Down Tab Down
key Tab Tab Tab space
confirm "Carvelo: Done."
for file in notes.txt MISC/a.txt DCIM/100CARD/IMG_0001.JPG DCIM/100CARD/IMG_0002.JPG; do
    cmp -s "$work/card/$file" "$work/pc/$file" || fail "card to computer: $file not copied intact"
done
grep -q "Application Error" "$work/log" && fail "card to computer showed an error report"
stop_app
echo "PASS: card to computer"

# Computer to card: the samples go into the card's From_PC folder.
start_app False
# Focus starts on the add mode: go to "Load Sample/Example Files", decline the folder, then
# choose the card and start.
key Tab Tab Tab Tab Tab space
confirm "Would you like this software to open the folder" Escape
key Tab Down Tab Tab space
confirm "Carvelo: Done."
samples="$(dirname "$exe")/Samples"
count=0
for sample in "$samples"/*; do
    [ -f "$sample" ] || continue
    name="$(basename "$sample")"
    cmp -s "$sample" "$work/card/From_PC/$name" || fail "computer to card: $name not copied intact"
    count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "no sample files to copy"
grep -q "Application Error" "$work/log" && fail "computer to card showed an error report"
stop_app
echo "PASS: computer to card ($count files)"
echo "2 passed, 0 failed"
