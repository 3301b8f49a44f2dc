#!/usr/bin/env bash
# The app in a real window: Xvfb with openbox as window manager, so the window
# gets a native frame and a close request arrives as a user's click would.
# Usage: app_window_test.sh PATH_TO_Varnelo-QA
set -u

app=$1

# begin_test, open_display; pass, fail, finish; windows_of, all_windows, wait_for_window, is_gone,
# client_size; move_to, colour_at; control_centre, fill_point
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

end_own_processes() {
    pkill -f "$work/" 2>/dev/null
}
begin_test display

#------------------------------------------------------------------------------
# Without a display: one clear line and a non-zero exit, not a crash. With
# DISPLAY unset JUCE tries ":0", so that case runs only where no X server
# answers there; a display that does not exist is tried in any case. Each
# run is bounded, so a tool that found a display after all cannot hang here.
no_display_run() {
    local label=$1
    shift
    out=$(env -u WAYLAND_DISPLAY "$@" timeout 60 "$app" 2>&1)
    status=$?
    # One line of the tool's own (a debug build also prints JUCE's version),
    # and nothing from libasound, which finds no sequencer on some machines.
    if [ $status -ne 0 ] && [ $status -lt 124 ] && grep -q "no graphical display could be opened" <<<"$out" &&
        [ "$(grep -vc '^JUCE v' <<<"$out")" = 1 ]; then
        pass "$label: the tool says so in one line and exits with $status"
    else
        fail "$label: exit $status, output: $out"
    fi
}

missing=99
while [ -e "/tmp/.X11-unix/X$missing" ] || [ -e "/tmp/.X$missing-lock" ]; do
    missing=$((missing + 1))
done
no_display_run "with DISPLAY=:$missing, which does not exist" DISPLAY=":$missing"

if [ ! -e /tmp/.X11-unix/X0 ]; then
    no_display_run "with DISPLAY unset" -u DISPLAY
elif [ "$(id -u)" = 0 ] && unshare --net --mount true 2>/dev/null; then
    # An X server answers at :0 (the desktop's, or another test run's Xvfb):
    # the tool runs where :0 is hidden, its socket in /tmp/.X11-unix behind
    # an empty mount and its abstract socket in another network namespace.
    no_display_run "with DISPLAY unset, the X server at :0 hidden" -u DISPLAY \
        unshare --net --mount --propagation private sh -c 'mount -t tmpfs tmpfs /tmp/.X11-unix && exec "$@"' sh
else
    echo "note: an X server is up at :0 on this machine and it cannot be hidden without root, so the run with DISPLAY unset is left out"
fi

#------------------------------------------------------------------------------
open_display

# Starts a copy of the app in the background; sets $pid, and $log to the
# file that takes what it prints.
# close_and_expect_exit_zero WHEN: closes the window $ids as a user would;
# the tool $pid must end, with 0. WHEN is added to what is reported.
close_and_expect_exit_zero() {
    wmctrl -i -c "$ids"
    if wait_for 30 is_gone "$pid"; then
        wait "$pid"; status=$?
        [ $status = 0 ] && pass "closing the window exits with 0$1" || fail "closing the window exited with $status$1"
    else
        fail "the tool did not end after its window was closed$1"
        kill -9 "$pid"
    fi
}

start_app() {
    log=$work/app-$RANDOM.log
    "$@" >"$log" 2>&1 &
    pid=$!
    wait_for_window 30 "$pid"
}

# click_on WINDOW WHAT CONTROL: presses the mouse at the centre of a control
# (its place in the pinned layout) and, while it is down, checks that the
# control is drawn pressed (its fill, read just inside its top edge, clear of
# its text, changes), so that the click lands on what it is meant for; then
# lets go. Fails if the fill did not change.
click_on() {
    local window=$1 what=$2 fill before during
    fill=$(fill_point "$3")
    before=$(colour_at "$window" "$fill")
    move_to "$window" "$(control_centre "$3")" && xdotool mousedown 1
    sleep 0.5
    during=$(colour_at "$window" "$fill")
    xdotool mouseup 1
    if [ -n "$before" ] && [ "$before" != "$during" ]; then
        pass "the click lands on $what (drawn ($before), pressed ($during))"
    else
        fail "the click meant for $what changed nothing where it landed (($before), then ($during))"
        return 1
    fi
}

#------------------------------------------------------------------------------
# One window titled Varnelo-QA, an 800 by 600 client area; arguments change nothing.
if start_app "$app" --ignored-argument "another one"; then
    ids=$(windows_of "$pid")
    count=$(wc -w <<<"$ids")
    size=$(client_size "$ids")
    [ "$count" = 1 ] && pass "one window titled Varnelo-QA" || fail "$count windows: $ids"
    [ "$size" = 800x600 ] && pass "client area 800x600" || fail "client area $size"

    # A pad click toggles that pad, leaves its neighbour as it was and
    # starts nothing.
    sleep 1
    neighbour=$(colour_at "$ids" "$(fill_point pad2)")
    untoggled=$(colour_at "$ids" "$(fill_point pad1)")
    click_on "$ids" 'pad "1"' pad1
    sleep 1
    toggled=$(colour_at "$ids" "$(fill_point pad1)")
    [ "$toggled" != "$untoggled" ] && pass "a pad click toggles the pad (($untoggled), then ($toggled))" || fail "pad \"1\" still shows ($toggled) after its click"
    [ "$(colour_at "$ids" "$(fill_point pad2)")" = "$neighbour" ] && pass "its neighbour is unchanged" || fail "pad \"2\" changed with the click on pad \"1\""
    [ "$(all_windows | wc -l)" = 1 ] && kill -0 "$pid" && pass "a pad click starts nothing" || fail "a pad click changed the set of windows"

    # The tool writes no log: after some looks at the input list (two a
    # second), libasound has printed nothing on its terminal, not even its
    # word that this machine has no sequencer.
    if grep -q '^ALSA lib' "$log"; then
        fail "libasound printed on the tool's terminal: $(grep -m 3 '^ALSA lib' "$log")"
    else
        pass "libasound printed nothing on the tool's terminal$([ -e /dev/snd/seq ] || echo ", on a machine without a sequencer")"
    fi

    close_and_expect_exit_zero ""
else
    fail "no Varnelo-QA window appeared"
fi

#------------------------------------------------------------------------------
# "#" starts a new process of the same executable and the old one exits with 0.
mkdir -p "$work/copy"
cp "$app" "$work/copy/Varnelo-QA"
if start_app "$work/copy/Varnelo-QA"; then
    old=$pid
    sleep 1
    click_on "$(windows_of "$old")" '"#"' restart
    if wait_for 30 is_gone "$old"; then
        wait "$old"; status=$?
        [ $status = 0 ] && pass "the restarted instance exits with 0" || fail "the restarted instance exited with $status"
    else
        fail "the old instance is still running after '#'"
    fi

    new=$(pgrep -f -x "$work/copy/Varnelo-QA" | head -n 1)
    if [ -n "$new" ] && wait_for_window 30 "$new"; then
        [ "$(tr '\0' ' ' </proc/"$new"/cmdline)" = "$work/copy/Varnelo-QA " ] && pass "the new instance has its own window and no arguments" \
            || fail "the new instance was started as: $(tr '\0' ' ' </proc/"$new"/cmdline)"
        wmctrl -i -c "$(windows_of "$new")"
        wait_for 30 is_gone "$new" || fail "the new instance did not close"
    else
        fail "no new instance with a window after '#'"
    fi
else
    fail "no Varnelo-QA window appeared for the restart"
fi

#------------------------------------------------------------------------------
# A launch that fails leaves the tool running.
mkdir -p "$work/doomed"
cp "$app" "$work/doomed/Varnelo-QA"
if start_app "$work/doomed/Varnelo-QA"; then
    rm "$work/doomed/Varnelo-QA"
    sleep 1
    ids=$(windows_of "$pid")
    click_on "$ids" '"#"' restart
    expect_running_after_failed_restart "$pid" "$ids"
    close_and_expect_exit_zero ", after a failed restart"
else
    fail "no Varnelo-QA window appeared for the failed restart"
fi

finish "app window checks"
