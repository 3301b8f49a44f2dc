# shellcheck shell=bash
# An X display for the package checks (sourced): Xvfb with openbox as window
# manager, so that a window gets a frame and a close request arrives as a
# user's click would. Needs $work (a scratch folder) and wait_for; sets
# DISPLAY, $xvfb and $wm (stop_display ends both).

# shellcheck disable=SC2154 # $work is the caller's.
start_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    exec 3>&-
    wait_for 30 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    openbox >"$work/openbox.log" 2>&1 &
    wm=$!
    wait_for 30 wmctrl -m >/dev/null 2>&1 || { echo "openbox did not start"; return 1; }
}

stop_display() {
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    wm='' xvfb=
}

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

# Closes the window of a started app as a user would, and waits for its end;
# sets $status for the caller (the exit status, or "timeout" after which the app is killed).
# shellcheck disable=SC2034 # $status is the caller's.
close_and_wait() {
    local pid=$1 window=$2
    wmctrl -i -c "$window"
    if wait_for 30 is_gone "$pid"; then
        wait "$pid"
        status=$?
    else
        status=timeout
        kill -9 "$pid" 2>/dev/null
    fi
}
