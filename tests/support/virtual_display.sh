#!/usr/bin/env bash
# shellcheck shell=bash
# The one virtual X display of the tests and the benchmark: Xvfb, with
# openbox as window manager, so that a window gets a frame and a close
# request arrives as a user's click would.
#
# The display is the caller's own, whatever other X servers and clients come
# and go on the machine:
#   - its number is drawn from 1000 to 29999, never one that a program
#     reaches by default (:0, where JUCE goes with no DISPLAY) or the low
#     numbers that other X servers take first: a stray client of another run
#     puts no window on it;
#   - Xvfb runs with -noreset: a client that comes and goes before openbox
#     is in cannot make it reset, which drops every client half-way in;
#   - where Xvfb or openbox does not come up on a number, another is tried
#     (each try says why on one line), a few times before it fails. Xvfb
#     itself refuses a number whose abstract socket (the one clients try
#     first) another X server holds, such as one in a chroot or a mount
#     namespace with a /tmp of its own (a Debian tree's), whose lock files
#     and socket files this /tmp does not show.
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

# One try at the display on a number of its own; on failure sets
# $display_problem and leaves what it started for stop_display.
# shellcheck disable=SC2154 # $work is the caller's.
start_display_once() {
    local screen=$1 number
    number=$((1000 + RANDOM % 29000))
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
        number=$((1000 + RANDOM % 29000))
    done
    : >"$work/display"
    exec 3>"$work/display"
    Xvfb ":$number" -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    xvfb_reported() { [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
    wait_for 30 xvfb_reported || true
    if [ ! -s "$work/display" ]; then
        display_problem="Xvfb did not start on :$number ($(kill -0 "$xvfb" 2>/dev/null && echo "still running" || echo "it ended")): $(grep -v '^[[:space:]]*$' "$work/xvfb.log" | tail -n 2 | tr '\n' ' ')"
        return 1
    fi
    DISPLAY=:$number
    export DISPLAY
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    # Where it does not answer, what openbox said and whether it still runs
    # tell a slow start from one that failed.
    if ! wait_for 30 wmctrl -m >/dev/null 2>&1; then
        display_problem="openbox did not start ($(kill -0 "$wm" 2>/dev/null && echo "still running" || echo "it ended"); Xvfb on $DISPLAY $(kill -0 "$xvfb" 2>/dev/null && echo "still running" || echo "ended")): $(tr '\n' ' ' <"$work/openbox.log")"
        return 1
    fi
}

start_display() {
    local screen=${1:-1280x1024x24} try tries=4
    for ((try = 1; try <= tries; try++)); do
        start_display_once "$screen" && return 0
        stop_display
        [ "$try" -lt "$tries" ] && echo "virtual display: $display_problem; trying another number"
    done
    echo "virtual display: $display_problem (the last of $tries tries)"
    return 1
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
