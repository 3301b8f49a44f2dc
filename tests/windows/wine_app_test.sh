#!/usr/bin/env bash
# The Windows executable under Wine (64-bit, a fresh prefix, copied from the build's) in a virtual X
# display with openbox, so that its window gets a frame and a close request
# arrives as a user's click would: it starts alone in its folder, with no MIDI
# input, opens one window, ignores its command line, exits with 0 when the
# window is closed, and "#" starts a new process of the same executable while
# the old one exits with 0.
# Usage: wine_app_test.sh Varnelo-QA.exe ExitCodeProbe.exe MidiInputCount.exe tools/pe-report.py
set -u

exe=$1 exit_probe=$2 midi_probe=$3 report=$4

# begin_test, open_display; pass, fail, finish; wine_environment, make_wine_prefix; windows_of,
# all_windows, wait_for_window, is_gone, client_size; move_to, click_at, colour_at;
# control_centre, fill_point
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

begin_test wine-no-midi # no sound driver: Windows lists no MIDI input

#------------------------------------------------------------------------------
# The display first: wineboot may open windows while it sets the prefix up.
open_display

# Runs a Windows program to its end; sets $status and $output.
run_windows() {
    wine "$@" >"$work/run.out" 2>"$work/run.err" &
    wait $!
    status=$?
    output=$(tr -d '\r' <"$work/run.out")
}

#------------------------------------------------------------------------------
# The exit status of the wine process is the Windows program's exit code;
# the tests of the tool below rest on it.
run_windows "$exit_probe" 7
[ $status = 7 ] && pass "wine returns a Windows exit code (7)" || fail "a program that exits with 7 gave $status"
run_windows "$exit_probe"
[ $status = 0 ] && pass "wine returns a Windows exit code (0)" || fail "a program that exits with 0 gave $status"

# The tool's runs below have no MIDI input at all.
run_windows "$midi_probe"
[ "$status:$output" = "0:0" ] && pass "Windows lists no MIDI input" || fail "Windows lists MIDI inputs: $output (exit $status)"

# Nothing but the executable travels: every DLL it imports is one that
# Windows has in its system folder.
"$report" "$exe" | awk '/^import / { print $2 }' >"$work/imports"
[ -s "$work/imports" ] || fail "no imports read from $exe"
while read -r dll; do
    [ -n "$(find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll")" ] || fail "$exe imports $dll, which Windows does not have"
done <"$work/imports"
pass "every imported DLL is a Windows system DLL: $(tr '\n' ' ' <"$work/imports")"

#------------------------------------------------------------------------------
# Starts the executable at $1 (the rest are its arguments) alone in a folder
# of its own, in the background; sets $pid.
start_app() {
    local folder=$work/app-$RANDOM
    mkdir -p "$folder"
    cp "$1" "$folder/Varnelo-QA.exe"
    shift
    app_path=$folder/Varnelo-QA.exe
    wine "$app_path" "$@" >"$folder/out.log" 2>&1 &
    pid=$!
    wait_for_window 60 "$pid"
}

# Pad 1 is clicked at its centre and its colour read just inside its top
# edge, clear of its text; "#" is clicked at its centre.
pad1=$(control_centre pad1) pad1_fill=$(fill_point pad1) restart=$(control_centre restart)

is_dark_red() { local r g b; read -r r g b <<<"$1"; [ "$r" -ge 100 ] && [ "$g" -le 60 ] && [ "$b" -le 60 ]; }
pad_changed() { [ "$(colour_at "$1" "$pad1_fill")" != "$2" ]; }

#------------------------------------------------------------------------------
# One window, an 800 by 600 client area, the panel drawn and working;
# arguments change nothing; closing the window exits with 0.
if start_app "$exe" --ignored-argument "another one"; then
    ids=$(windows_of "$pid")
    count=$(wc -w <<<"$ids")
    [ "$count" = 1 ] && pass "one window titled Varnelo-QA" || fail "$count windows: $ids"
    size=$(client_size "$ids")
    [ "$size" = 800x600 ] && pass "client area 800x600" || fail "client area $size"

    # Pad 1 is drawn dark red (nothing has reported); a click toggles it,
    # which takes a running message loop and a window that is redrawn, and
    # starts nothing. The pointer then leaves the pad, whose colour would
    # change while it hovers.
    before=$(colour_at "$ids" "$pad1_fill")
    is_dark_red "$before" && pass "the panel is drawn: pad 1 is dark red ($before)" || fail "pad 1 shows ($before), not dark red"
    click_at "$ids" "$pad1"
    move_to "$ids" "20 20"
    wait_for 10 pad_changed "$ids" "$before" && pass "a pad click toggles the pad ($(colour_at "$ids" "$pad1_fill"))" \
        || fail "a pad click changed nothing on screen"
    sleep 1
    [ "$(all_windows | wc -l)" = 1 ] && kill -0 "$pid" 2>/dev/null && pass "a pad click starts nothing and the tool runs on" \
        || fail "after a pad click: windows=$(all_windows | wc -l), running=$(kill -0 "$pid" 2>/dev/null && echo yes || echo no)"

    wmctrl -i -c "$ids"
    wait_for_exit "$pid"
    [ "$status" = 0 ] && pass "closing the window exits with 0" || fail "closing the window: exit $status"
else
    fail "no Varnelo-QA window appeared"
    cat "$work"/app-*/out.log
fi

#------------------------------------------------------------------------------
# "#" starts a new process of the same executable, with no arguments, and the
# old one exits with 0.
if start_app "$exe"; then
    old=$pid
    click_at "$(windows_of "$old")" "$restart"
    wait_for_exit "$old"
    [ "$status" = 0 ] && pass "the restarted instance exits with 0" || fail "the restarted instance: exit $status"

    # The new process is Wine's Unix process for it, not a child of this shell;
    # Wine shows the Windows command line as its command line.
    if wait_for_window 60 ""; then
        new=$window
        new_pid=$(xdotool getwindowpid "$new")
        # (Wine pads it with zeros to the length of the space it had.)
        command_line=$(tr '\0' ' ' <"/proc/$new_pid/cmdline" | sed 's/ *$//')
        windows_path=$(winepath -w "$app_path" 2>/dev/null)
        [ "$new_pid" != "$old" ] && [ "$command_line" = "$windows_path" ] \
            && pass "a new process of the same executable, with no arguments, has its own window" \
            || fail "the new window belongs to process $new_pid, started as: $command_line (expected $windows_path)"
        wmctrl -i -c "$new"
        wait_for 30 is_gone "$new_pid" || fail "the new instance did not close"
    else
        fail "no new instance with a window after '#'"
    fi
else
    fail "no Varnelo-QA window appeared for the restart"
fi

#------------------------------------------------------------------------------
# A launch that fails (the executable is gone) leaves the tool running.
if start_app "$exe"; then
    rm "$app_path"
    ids=$(windows_of "$pid")
    click_at "$ids" "$restart"
    expect_running_after_failed_restart "$pid" "$ids"
    wmctrl -i -c "$ids"
    wait_for_exit "$pid"
    [ "$status" = 0 ] && pass "closing the window after a failed restart exits with 0" || fail "exit $status after a failed restart"
else
    fail "no Varnelo-QA window appeared for the failed restart"
    cat "$work"/app-*/out.log
fi

finish "checks under Wine"
