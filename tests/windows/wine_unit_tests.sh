#!/usr/bin/env bash
# Runs the tool's unit tests, cross-built for Windows, under Wine (64-bit, a
# fresh prefix, copied from the build's) in a virtual X display; the test program's exit code is ours.
# Usage: wine_unit_tests.sh VarneloWindowsTests.exe [GOOGLETEST ARGUMENTS...]
set -u

tests=$1
shift

# begin_test, open_display; wine_environment, make_wine_prefix
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

begin_test wine-no-midi # no sound driver: Windows lists no MIDI input

# The tests build real windows' contents and run the message loop: Wine's
# user32 wants a display for that.
open_display

# The wineserver that wine starts inherits its output and outlives it, so the
# output goes through a file, which is shown as it grows: made before wine
# starts, so that tail never looks before it is there, and shown line by
# line (sed -u), so that the last line shown is the test that runs.
: >"$work/tests.out"
wine "$tests" "$@" >"$work/tests.out" 2>&1 &
runner=$!
tail -n +1 -s 0.2 -f --pid="$runner" "$work/tests.out" | sed -u 's/\r//g' &
shown=$!
wait "$runner"
status=$?
wait "$shown"
echo "wine: the tests exited with $status"
exit "$status"
