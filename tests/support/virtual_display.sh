#!/usr/bin/env bash
# shellcheck shell=bash
# The one virtual X display of the tests and the benchmark: Xvfb, which picks
# a free display number itself (-displayfd), with openbox as window manager,
# so that a window gets a frame and a close request arrives as a user's click
# would.
#
# Sourced, it gives start_display [SCREEN] (needs $work, a scratch folder;
# sets and exports DISPLAY, and $xvfb and $wm), stop_display and wait_for.
# Run with --serve [SCREEN] (as the C++ tests and the
# benchmark run it), it starts the display, prints its name on a line of its
# own, and keeps it until its standard input closes.

# Waits (as a guard against hangs, not a timing check) until a command succeeds.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.2
    done
}

# shellcheck disable=SC2154 # $work is the caller's.
start_display() {
    local screen=${1:-1280x1024x24}
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    wait_for 60 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    # Where it does not answer, what openbox said and whether it still runs
    # tell a slow start from one that failed.
    wait_for 60 wmctrl -m >/dev/null 2>&1 || {
        echo "openbox did not start ($(kill -0 "$wm" 2>/dev/null && echo "still running" || echo "it ended"); Xvfb on $DISPLAY):"
        cat "$work/openbox.log"
        return 1
    }
}

stop_display() {
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    wm='' xvfb=
}

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = --serve ]; then
    work=$(mktemp -d)
    trap 'stop_display; rm -rf "$work"' EXIT
    trap 'exit 1' TERM INT
    start_display "${2:-}" >&2 || exit 1
    echo "$DISPLAY"
    # Until the caller closes our input (or goes).
    while read -r _; do :; done
fi
