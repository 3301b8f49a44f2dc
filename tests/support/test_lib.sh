# shellcheck shell=bash
# What the shell tests share (sourced): their start and clean-up, counted
# checks, a Wine prefix, Varnelo-QA's windows in an X display, the colours the
# screen shows in them and where the pinned layout puts each control. The
# display itself is virtual_display.sh's (beside this file), sourced here
# (start_display, stop_display, wait_for).

# shellcheck source=virtual_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"

#==============================================================================
# The start and the end of a test. begin_test makes the scratch folder $work
# and sets the clean-up to run at exit, whatever ends the script; the display
# (and the Wine prefix) come later with open_display, where the test needs
# them. At exit: the test's own end_own_processes, where it defines one (it
# kills what the test started), then with Wine this prefix's wineserver and
# with it every Windows process of the prefix, the display, and $work.

# begin_test display|wine-no-midi|wine-midi: makes $work; with Wine, sets
# Wine's environment too (wine_environment no-midi or midi).
begin_test() {
    work=$(mktemp -d)
    test_uses_wine=
    case "$1" in
    display) ;;
    wine-no-midi | wine-midi)
        test_uses_wine=yes
        wine_environment "${1#wine-}"
        ;;
    *)
        echo "begin_test: no such start: $1"
        exit 2
        ;;
    esac
    trap end_test EXIT
}

end_test() {
    declare -F end_own_processes >/dev/null && end_own_processes
    [ -n "$test_uses_wine" ] && wineserver -k >/dev/null 2>&1
    stop_display
    rm -rf "$work"
}

# open_display: the virtual display (wineboot may open windows while it sets
# the prefix up, so it comes first), then with Wine the prefix; exits with 1
# where either cannot be had.
open_display() {
    start_display || exit 1
    if [ -n "$test_uses_wine" ]; then
        make_wine_prefix || exit 1
    fi
}

#==============================================================================
# Checks. Each prints one line, "ok: ..." or "FAIL: ...", and a failure is
# counted; finish ends the script, non-zero where any failed.
failures=0

pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# finish WHAT: says that all WHAT passed, or how many failed, and exits with 1 if any did.
finish() {
    [ "$failures" = 0 ] && echo "all $1 passed" || echo "$failures $1 failed"
    exit $((failures > 0))
}

#==============================================================================
# Wine: a 64-bit prefix of its own in $work (the caller's scratch folder).

# wine_environment no-midi|midi: exports HOME and the prefix, both in $work
# (Wine keeps its prefix, and writes its menu entries, under HOME), with
# Mono, Gecko and the menu writer off, and Wine's sound drivers off but, with
# "midi", its ALSA driver, the one it uses for MIDI. With "no-midi", Windows
# lists no MIDI input whatever the machine has.
wine_environment() {
    local alsa=winealsa.drv,
    [ "$1" = midi ] && alsa=
    # shellcheck disable=SC2154 # $work is the caller's.
    export HOME=$work/home WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,${alsa}winepulse.drv,wineoss.drv=d"
    mkdir -p "$HOME"
}

# make_wine_prefix: the prefix: a copy of the one made once for the build
# (tests/windows/wine_prefix.sh, in the folder VARNELO_WINE_PREFIX names),
# with its user folders linked to this HOME, or else one made here.
make_wine_prefix() {
    local made=${VARNELO_WINE_PREFIX:-} made_home link target
    if [ -n "$made" ] && [ -d "$made/prefix/drive_c/windows/system32" ] && [ -s "$made/made-with-home" ]; then
        echo "Copying the Wine prefix made for the build ($made)"
        cp -a "$made/prefix" "$WINEPREFIX" || return 1
        made_home=$(cat "$made/made-with-home")
        while IFS= read -r -d '' link; do
            target=$(readlink "$link")
            ln -sfn "$HOME${target#"$made_home"}" "$link"
        done < <(find "$WINEPREFIX/drive_c/users" -type l -lname "$made_home*" -print0)
        return 0
    fi
    [ -n "$made" ] && echo "No Wine prefix made in $made; making one here"
    create_wine_prefix
}

# create_wine_prefix: creates the prefix (the first run on a machine takes a
# while); says why and returns 1 where wineboot did not. Every Wine command
# writes to files: the wineserver it starts inherits its output and outlives
# it, and must not hold the test's output open.
create_wine_prefix() {
    echo "Creating a Wine prefix"
    wineboot -i >"$work/wineboot.log" 2>&1 && wineserver -w
    [ -d "$WINEPREFIX/drive_c/windows/system32" ] || {
        echo "wineboot did not create the prefix"
        cat "$work/wineboot.log"
        return 1
    }
}

#==============================================================================
# Finding Varnelo-QA's windows. JUCE sets the title as a UTF-8 WM_NAME, which
# xdotool reads (wmctrl does not); under Wine, _NET_WM_PID names the Unix
# process that runs the Windows process.

# The visible windows titled Varnelo-QA, of one process or of all.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Varnelo-QA$' 2>/dev/null; }
all_windows() { xdotool search --all --onlyvisible --name '^Varnelo-QA$' 2>/dev/null; }

# The one window waiter of the shell tests (DisplaySession.cpp beside this file is
# the C++ tests' own, and does the same).
#
# wait_for_window LIMIT PID [EXCEPT]: waits at most LIMIT seconds until PID
# (with PID "", any process, but not the window EXCEPT) shows one window
# titled Varnelo-QA that is still the same a moment later (JUCE replaces the
# first window it opens when it switches to the native title bar); sets
# $window to it. The window is found by its process (_NET_WM_PID) whether
# mapped or not: under Xvfb, openbox now and then misses a map request, and
# the window then stays unmapped until another client maps one. One that
# stays unmapped for 2 s wakes the window manager (a window of another client
# mapped and closed), which says so and is counted in $window_wakes; that
# only makes openbox read what the app already asked for, so a tool that
# shows no window still fails here, at the limit, with the window tree
# printed. Returns 1 then, or as soon as PID has ended.
window_wakes=0
# shellcheck disable=SC2034 # $window is the caller's.
wait_for_window() {
    local limit=$1 pid=$2 except=${3:-} end=$((SECONDS + $1)) unmapped_since='' previous='' candidates shown w
    window=
    while [ $SECONDS -lt $end ]; do
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            echo "window waiter: process $pid ended without showing a window"
            return 1
        fi
        if [ -n "$pid" ]; then
            candidates=$(xdotool search --all --pid "$pid" --name '^Varnelo-QA$' 2>/dev/null)
        else
            candidates=$(xdotool search --all --name '^Varnelo-QA$' 2>/dev/null)
        fi
        shown=
        for w in $candidates; do
            [ "$w" = "$except" ] && continue
            xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && shown="$shown $w"
        done
        shown=${shown# }
        if [ -n "$shown" ] && [ "$shown" = "$previous" ] && [ "$(wc -w <<<"$shown")" = 1 ]; then
            window=$shown
            return 0
        fi
        previous=$shown
        if [ -z "$shown" ] && [ -n "$candidates" ] && grep -qvxF -- "${except:-none}" <<<"$candidates"; then
            if [ -z "$unmapped_since" ]; then
                unmapped_since=$SECONDS
            elif [ $((SECONDS - unmapped_since)) -ge 2 ]; then
                window_wakes=$((window_wakes + 1))
                echo "window waiter: the window of ${pid:-the app} is still unmapped after 2 s; waking the window manager (wake $window_wakes)"
                wake_window_manager
                unmapped_since=$SECONDS
            fi
        else
            unmapped_since=''
        fi
        sleep 0.5
    done
    echo "window waiter: no window of ${pid:-the app} mapped within $limit s (woke the window manager $window_wakes times); the window tree:"
    xwininfo -root -tree 2>&1 | sed 's/^/  | /'
    return 1
}

# Maps a window of another client and closes it: openbox then handles the
# requests that are waiting, the app's map request among them.
wake_window_manager() {
    timeout -k 2 10 xmessage -name varnelo-wake -geometry +0+0 -timeout 1 "waking the window manager" >/dev/null 2>&1
}

is_gone() { ! kill -0 "$1" 2>/dev/null; }

# wait_for_exit PID: waits at most 30 s for a child process to end; sets
# $status to its exit status, or to "timeout" after which it is killed.
# shellcheck disable=SC2034 # $status is the caller's.
wait_for_exit() {
    if wait_for 30 is_gone "$1"; then
        wait "$1"
        status=$?
    else
        status=timeout
        kill -9 "$1" 2>/dev/null
    fi
}

# close_and_wait PID WINDOW: closes the window of a started app as a user
# would, and waits for its end (wait_for_exit).
close_and_wait() {
    wmctrl -i -c "$2"
    wait_for_exit "$1"
}

# expect_running_after_failed_restart PID WINDOW: checks, 2 s after a restart
# whose launch failed, that the tool PID still runs with its one window and
# still answers: a pad click toggles the pad, read with the pointer off it
# (the fill changes while it hovers).
expect_running_after_failed_restart() {
    local pid=$1 window=$2 before
    sleep 2
    if kill -0 "$pid" 2>/dev/null && [ "$(all_windows | wc -l)" = 1 ]; then
        pass "a failed restart keeps the tool running"
    else
        fail "after a failed restart: running=$(kill -0 "$pid" 2>/dev/null && echo yes || echo no), windows=$(all_windows | wc -l)"
    fi
    move_to "$window" "20 20"
    sleep 0.5
    before=$(colour_at "$window" "$(fill_point pad1)")
    click_at "$window" "$(control_centre pad1)"
    move_to "$window" "20 20"
    pad_fill_is_not() { [ "$(colour_at "$1" "$(fill_point pad1)")" != "$2" ]; }
    if [ -n "$before" ] && wait_for 10 pad_fill_is_not "$window" "$before"; then
        pass "after a failed restart a pad click still toggles the pad (($before), then ($(colour_at "$window" "$(fill_point pad1)")))"
    else
        fail "after a failed restart a pad click changed nothing on screen: pad 1 still shows ($before)"
    fi
}

# origin_of WINDOW: the top-left corner of a window's own area (the panel) on the screen, "x y".
origin_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

# client_size WINDOW: the size of a window's own area, "WIDTHxHEIGHT".
client_size() {
    xwininfo -id "$1" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

#==============================================================================
# Points of the panel (panel coordinates, "x y") on the screen.

# screen_point WINDOW "X Y": a point of a window's panel in screen coordinates, "x y".
screen_point() {
    local x y wx wy
    read -r x y <<<"$2"
    read -r wx wy <<<"$(origin_of "$1")"
    echo $((wx + x)) $((wy + y))
}

# move_to WINDOW "X Y": moves the pointer to a point of a window's panel.
move_to() {
    local x y
    read -r x y <<<"$(screen_point "$1" "$2")"
    xdotool mousemove "$x" "$y"
}

# click_at WINDOW "X Y": clicks the first mouse button at a point of a window's panel.
click_at() { move_to "$1" "$2" && xdotool click 1; }

# colour_at WINDOW "X Y": the colour the screen shows now at a point of a window's panel, "r g b".
colour_at() {
    local x y
    read -r x y <<<"$(screen_point "$1" "$2")"
    import -window root -crop "1x1+$x+$y" -depth 8 txt:- |
        sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# thumb_centre SHOT "X Y" NAME "R G B": where a knob's or fader's thumb
# lies in a screenshot (a file) whose window's panel is at X Y, in panel
# coordinates, "x y": the middle of the control's pixels within 24 of the
# thumb's colour. Prints nothing where none is.
thumb_centre() {
    local ox oy x y w h r g b
    read -r ox oy <<<"$2"
    read -r x y w h <<<"$(control_bounds "$3")" || return 1
    read -r r g b <<<"$4"
    convert "$1[${w}x${h}+$((ox + x))+$((oy + y))]" txt:- |
        sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p' |
        awk -v x0="$x" -v y0="$y" -v r="$r" -v g="$g" -v b="$b" '
            function near(u, v) { return u - v <= 24 && v - u <= 24 }
            near($3, r) && near($4, g) && near($5, b) { sx += $1; sy += $2; ++n }
            END { if (n) printf "%.1f %.1f\n", x0 + sx / n, y0 + sy / n }'
}

#==============================================================================
# The pinned layout (pinned_layout.txt beside this file): where each control
# lies in the 800 by 600 panel, by the names the tests use (pad1, cc1,
# encoder1, restart, ...).
declare -gA pinned_bounds=()
read_pinned_layout() {
    local name x y w h
    while read -r name x y w h; do
        [ -z "$name" ] || [ "${name:0:1}" = "#" ] || pinned_bounds[$name]="$x $y $w $h"
    done <"$(dirname "${BASH_SOURCE[0]}")/pinned_layout.txt"
}
read_pinned_layout

# control_bounds NAME: a control's bounds in the panel, "x y width height"; fails on a name the table lacks.
control_bounds() {
    [ -n "${pinned_bounds[$1]:-}" ] || { echo "no control '$1' in the pinned layout" >&2; return 1; }
    echo "${pinned_bounds[$1]}"
}

# control_centre NAME: the middle of a control, where it is clicked, "x y".
control_centre() {
    local bounds x y w h
    bounds=$(control_bounds "$1") || return 1
    read -r x y w h <<<"$bounds"
    echo $((x + w / 2)) $((y + h / 2))
}

# fill_point NAME: where a button's fill is read, "x y": just inside its top
# edge, clear of its text and its rounded corners.
fill_point() {
    local bounds x y w h
    bounds=$(control_bounds "$1") || return 1
    read -r x y w h <<<"$bounds"
    echo $((x + w / 2)) $((y + 4))
}
