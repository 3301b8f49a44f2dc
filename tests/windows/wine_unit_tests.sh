#!/usr/bin/env bash
# Runs the tool's unit tests, cross-built for Windows, under Wine (64-bit, a
# fresh prefix) in a virtual X display; the test program's exit code is ours.
# Usage: wine_unit_tests.sh VarneloWindowsTests.exe [GOOGLETEST ARGUMENTS...]
set -u

tests=$1
shift
work=$(mktemp -d)

# As in the app's Wine check: the prefix and HOME stay in the work folder, and
# Wine's sound drivers are off, so Windows lists no MIDI input whatever the
# machine has.
export HOME=$work/home WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winealsa.drv,winepulse.drv,wineoss.drv=d"
mkdir -p "$HOME"

cleanup() {
    wineserver -k >/dev/null 2>&1
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

# start_display, stop_display
# shellcheck source=../../tools/virtual-display/virtual_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/virtual-display/virtual_display.sh"

# The tests build real windows' contents and run the message loop: Wine's
# user32 wants a display for that.
start_display || exit 1

echo "Creating a Wine prefix"
wineboot -i >"$work/wineboot.log" 2>&1 && wineserver -w
[ -d "$WINEPREFIX/drive_c/windows/system32" ] || { echo "wineboot did not create the prefix"; cat "$work/wineboot.log"; exit 1; }

# The wineserver that wine starts inherits its output and outlives it, so the
# output goes through a file, which is shown as it grows.
wine "$tests" "$@" >"$work/tests.out" 2>&1 &
runner=$!
tail -n +1 -s 0.2 -f --pid="$runner" "$work/tests.out" | tr -d '\r' &
shown=$!
wait "$runner"
status=$?
wait "$shown"
echo "wine: the tests exited with $status"
exit "$status"
