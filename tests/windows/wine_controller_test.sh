#!/usr/bin/env bash
# The Windows executable hears its controller: under Wine, in the VM of
# tools/vm/run-in-vm.sh (a real ALSA sequencer), in a virtual X display with
# openbox, with the virtual controller present before the start. Beside it
# runs the Linux app, which hears the same messages: its window is the
# reference that the Windows window's knobs, faders and button fills are
# compared with, and every button fill is also checked against the colour
# its state must have. Checked:
#   - each message arrives once (a session with encoder steps, faders,
#     presses and releases of every control), and every control shows it
#     in its place;
#   - inputs named "VARNELO", "varnelo 2" and "Varnelo pads" change nothing;
#   - a paced burst of 10,000 mixed messages arrives whole;
#   - "#": the old instance exits with 0, the new one comes up, hears the
#     controller and exits with 0 when its window is closed.
# Wine's ALSA driver lists the sequencer's readable ports as Windows MIDI
# inputs once, when a process first asks, so every port is there before
# Wine starts, and a plug-in while it runs is not shown here.
#
# An instance has exited with 0 when it closed every MIDI input it had
# opened (Wine's ALSA driver traces that it stopped its MIDI-in thread, which
# it does once the last input is closed; the tool closes them at the end of
# its shutdown) and exit code 0 is what Wine's server recorded for it, read by
# ExitCodeWatch.exe. (The code alone is not enough: a process killed outright
# also reads 0.) The status of the wine process on the Unix side is
# not always that code: Wine 8's ALSA MIDI driver starts a thread
# ("winealsa_midi_notify") in every process that uses MIDI, and in some runs
# that thread faults inside Wine's ntdll.so as Wine ends the process, after
# the program's own exit: the process then dies of SIGSEGV (status 139), even
# a program that only counts the MIDI inputs and returns, whether or not it
# opened and closed one. That status is allowed here only with the exit above
# and a core dump whose faulting thread is that one of Wine's, its innermost
# frame in Wine's ntdll.so; any other core dump or status fails.
# Usage: wine_controller_test.sh Varnelo-QA.exe ExitCodeWatch.exe DesktopKeeper.exe varnelo-virtual-controller Varnelo-QA
#   (the last two are host programs: the virtual controller and the Linux app)
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# pass, fail, finish; wine_environment, create_wine_prefix; windows_of,
# all_windows, wait_for_window, is_gone, origin_of; click_at; thumb_centre;
# control_bounds, control_centre, fill_point (the pinned layout)
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"

#==============================================================================
# On the host: the Wine prefix (about 690 MB) is made here once, and the VM
# sees it through its overlay; then the rest runs in the VM.
host_main() {
    local exe=$1 watch=$2 desktop_keeper=$3 controller=$4 linux_app=$5 program
    for program in "$exe" "$watch" "$desktop_keeper" "$controller" "$linux_app"; do
        [ -x "$program" ] || {
            echo "FAIL: no program at '$program' (the host programs come from a host build such as build/debug, passed in by tools/windows/cross-build.sh)"
            exit 1
        }
    done

    work=$(mktemp -d /tmp/varnelo-wine-midi.XXXXXX)
    # The VM's kernel and initramfs stay in the caller's cache.
    local vm_cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}
    # Wine's ALSA driver stays on: it is the one it uses for MIDI.
    wine_environment midi
    trap host_cleanup EXIT

    local start=$SECONDS
    # Its own, made with the ALSA driver on, not a copy of the checks without MIDI.
    create_wine_prefix || exit 1
    echo "prefix made on the host in $((SECONDS - start)) s"

    # The VM's emulated CPU must be qemu64: Wine does not start on "max".
    # Always in a VM, even where this machine has a sequencer: the check sets
    # the kernel's pattern for core dumps, which must be the VM's own.
    XDG_CACHE_HOME=$vm_cache VARNELO_VM_CPU=qemu64 VARNELO_VM_FORCE=1 \
        "$here/../../tools/vm/run-in-vm.sh" bash "$here/wine_controller_test.sh" --in-vm "$work" "$exe" "$watch" "$desktop_keeper" "$controller" "$linux_app"
    local status=$?
    echo "the whole check took $((SECONDS - start)) s"
    exit $status
}

host_cleanup() {
    # Debian's Wine names the folder of a prefix's wineserver in the file
    # "wineserver" in the prefix, under /tmp: the host's made it, and the
    # VM's server, which sees the same file, made its own in the VM's
    # overlay of it. Only the host's is left to remove.
    local server
    server=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
    wineserver -k >/dev/null 2>&1
    [[ "$server" =~ ^wine-[A-Za-z0-9]+$ ]] && rm -rf "/tmp/$server"
    rm -rf "$work"
}

#==============================================================================
# In the VM.

# start_display, stop_display, wait_for
# shellcheck source=../support/virtual_display.sh
source "$here/../support/virtual_display.sh"

vm_cleanup() {
    local fd
    for fd in ${controller_fds[@]+"${controller_fds[@]}"}; do
        eval "exec $fd>&-"
    done
    wineserver -k >/dev/null 2>&1
    [ -n "${linux_pid:-}" ] && kill "$linux_pid" 2>/dev/null
    stop_display
}

#------------------------------------------------------------------------------
# Virtual controllers, each reading its script from a FIFO that stays open.
controller_fds=()

# start_controller NAME ARGS...: sets ${NAME}_fd; its output is in $work/NAME.log.
start_controller() {
    local name=$1 fd
    shift
    mkfifo "$work/$name.fifo"
    "$controller_program" "$@" <"$work/$name.fifo" >"$work/$name.log" 2>&1 &
    exec {fd}>"$work/$name.fifo"
    controller_fds+=("$fd")
    printf -v "${name}_fd" %s "$fd"
}

# send NAME LINES: the lines go to that controller's script.
send() { printf '%s\n' "$2" >&"$(eval echo "\$${1}_fd")"; }
has_created() { grep -q "^created '$2' " "$work/$1.log"; }

# The sequencer address of a port, from the controller's own report.
address_of() { sed -n "s/^created '$2' (\([0-9]*:[0-9]*\))\$/\1/p" "$work/$1.log"; }

# How many clients are subscribed to the port at an address, from aconnect -l:
#   client 129: 'Varnelo virtual controller' [type=user,pid=1]
#       0 'varnelo         '
#   	Connecting To: 130:0, 131:0[real:0]
subscribers_of() {
    aconnect -l | awk -v client="${1%%:*}" -v port="${1##*:}" '
        /^client / { in_client = ($2 == client ":"); in_port = 0; next }
        in_client && $1 ~ /^[0-9]+$/ { in_port = ($1 == port); next }
        in_client && in_port && /Connecting To:/ { sub(/.*Connecting To: */, ""); print split($0, to, ","); found = 1 }
        END { if (!found) print 0 }'
}
has_subscribers() { [ "$(subscribers_of "$1")" = "$2" ]; }

#------------------------------------------------------------------------------
# The buttons, and the knobs and faders, by their names in the pinned layout.
buttons=(cc1 cc2 cc3 cc4 cc5 cc6 cc7 cc8 zero bracket1 bracket2 bracket3 bracket4
    pad1 pad2 pad3 pad4 pad5 pad6 pad7 pad8 pad9 pad10 pad11 pad12 pad13 pad14 pad15 pad16)
sliders=(horizontal vertical encoder1 encoder2 encoder3 encoder4)

# The message that presses each button, and the one that releases it.
declare -A press release
for n in 1 2 3 4 5 6 7; do press[cc$n]="cc $((29 + n)) 127" release[cc$n]="cc $((29 + n)) 0"; done
press[cc8]="cc 43 127" release[cc8]="cc 43 5"
press[zero]="cc 37 127" release[zero]="cc 37 0"
for n in 1 2 3 4; do press[bracket$n]="cc $((38 + n)) 127" release[bracket$n]="cc $((38 + n)) 0"; done
for n in $(seq 16); do
    note=$((64 - 4 * ((n - 1) / 4) + (n - 1) % 4))
    press[pad$n]="note $note 100" release[pad$n]="off $note"
done

# The fills the standard look draws at a button's top edge: the state's
# colour at 0.9 of its saturation (and, held, contrasting by 0.2).
declare -A fill=([untouched]="139 14 14" [reported]="44 139 44" [held]="144 203 54")

#------------------------------------------------------------------------------
# Screenshots: one of the root window, in a file (PPM, 24 bits).
shot_count=0
screenshot() {
    shot_count=$((shot_count + 1))
    shot=$work/shot-$shot_count.ppm
    import -window root -depth 8 "$shot"
}

# The colour at a point of a screenshot, "r g b" (the PPM header is 3 lines).
pixel() {
    local header
    header=$(head -n 3 "$1" | wc -c)
    od -An -tu1 -j $((header + ($3 * 1720 + $2) * 3)) -N 3 "$1" | awk '{ print $1, $2, $3 }'
}

# A button's fill in a window of a screenshot: "r g b".
fill_of() {
    local x y ox oy
    read -r ox oy <<<"$3"
    read -r x y <<<"$(fill_point "$2")"
    pixel "$1" $((ox + x)) $((oy + y))
}

near() {
    local r1 g1 b1 r2 g2 b2 tolerance=$3
    read -r r1 g1 b1 <<<"$1"
    read -r r2 g2 b2 <<<"$2"
    local d
    for d in $((r1 - r2)) $((g1 - g2)) $((b1 - b2)); do
        [ ${d#-} -le "$tolerance" ] || return 1
    done
}

# How many pixels of an area (panel coordinates) differ between two windows
# of one screenshot, or of two screenshots, by more than a few percent.
differing_pixels() {
    local shot_a=$1 origin_a=$2 shot_b=$3 origin_b=$4 area=$5
    local x y w h ax ay bx by
    read -r x y w h <<<"$area"
    read -r ax ay <<<"$origin_a"
    read -r bx by <<<"$origin_b"
    compare -metric AE -fuzz 3% "${shot_a}[${w}x${h}+$((ax + x))+$((ay + y))]" "${shot_b}[${w}x${h}+$((bx + x))+$((by + y))]" null: 2>&1
}

# A screenshot once both windows have painted what they will: the same
# twice in a row (under emulation a paint takes a while). Sets $shot.
settled_screenshot() {
    local previous=''
    # The pointer is parked off both windows. Wine 10 (Debian 13) keeps a
    # control lit as under the pointer when the pointer jumps from it out of
    # the window with no move inside the window in between (as when the
    # window came up under it): so it passes over the Windows window's bare
    # background first.
    move_to "$wine_window" "5 5"
    xdotool mousemove 1715 715
    for _ in $(seq 60); do
        screenshot
        if [ -n "$previous" ] && [ "$(compare -metric AE "$previous" "$shot" null: 2>&1)" = 0 ]; then
            return 0
        fi
        previous=$shot
        sleep 0.5
    done
    echo "the screen did not settle"
    return 1
}

# Waits until a button of a window shows a state.
shows() {
    local window=$1 button=$2 state=$3
    screenshot
    near "$(fill_of "$shot" "$button" "$(origin_of "$window")")" "${fill[$state]}" 20
}

# Checks the Windows window against the states wanted ($wanted, name ->
# state) and the Linux window, in a settled screenshot: each button's fill,
# the Linux app's fill at the same point, and every knob and fader whole,
# pixel for pixel, against the Linux app's.
check_window() {
    local what=$1 errors=0 name
    settled_screenshot || { fail "$what: the screen did not settle"; return; }
    local wine_origin linux_origin
    wine_origin=$(origin_of "$wine_window")
    linux_origin=$(origin_of "$linux_window")
    for name in "${buttons[@]}"; do
        local state=${wanted[$name]:-untouched} on_wine on_linux
        on_wine=$(fill_of "$shot" "$name" "$wine_origin")
        on_linux=$(fill_of "$shot" "$name" "$linux_origin")
        near "$on_wine" "${fill[$state]}" 20 || { echo "  $name shows ($on_wine), expected $state (${fill[$state]})"; errors=$((errors + 1)); }
        near "$on_wine" "$on_linux" 6 || { echo "  $name shows ($on_wine), the Linux app ($on_linux)"; errors=$((errors + 1)); }
    done
    for name in "${sliders[@]}"; do
        local differing
        differing=$(differing_pixels "$shot" "$wine_origin" "$shot" "$linux_origin" "$(control_bounds "$name")")
        [ "$differing" = 0 ] || { echo "  $name: $differing pixels differ from the Linux app's"; errors=$((errors + 1)); }
    done
    [ $errors = 0 ] && pass "$what" || fail "$what: $errors differences"
}

# Where each knob's and fader's thumb must lie once the session has run, in
# panel coordinates, and the thumb's colour: written out from the values the
# session sets, not read from either window (the horizontal fader at 64 of
# 127 from its right end, the vertical one at its top; encoder 1 at 50 of 200
# steps, 2 untouched at the start of its arc, 3 at 20 and 4 at 100, the top).
declare -A session_thumbs=(
    [horizontal]="185.0 126.0 reported" [vertical]="96.5 55.5 reported"
    [encoder1]="387.0 111.1 reported" [encoder2]="480.7 125.1 untouched"
    [encoder3]="565.7 120.2 reported" [encoder4]="666.0 102.5 reported")

# check_thumbs WHAT: every knob and fader of both windows, in the last
# settled screenshot, has its thumb within a pixel of where session_thumbs
# puts it.
check_thumbs() {
    local what=$1 errors=0 name window
    for window in "$wine_window" "$linux_window"; do
        local origin side=Windows
        origin=$(origin_of "$window")
        [ "$window" = "$linux_window" ] && side=Linux
        for name in "${sliders[@]}"; do
            local x y state at ax ay
            read -r x y state <<<"${session_thumbs[$name]}"
            at=$(thumb_centre "$shot" "$origin" "$name" "${fill[$state]}")
            read -r ax ay <<<"$at"
            if [ -z "$at" ] || ! awk -v a="$ax" -v b="$x" -v c="$ay" -v d="$y" 'BEGIN { exit !((a - b) ^ 2 + (c - d) ^ 2 <= 1) }'; then
                echo "  $side: the thumb of $name is at (${at:-nowhere}), expected ($x $y, $state)"
                errors=$((errors + 1))
            fi
        done
    done
    [ $errors = 0 ] && pass "$what" || fail "$what: $errors thumbs out of place"
}

# Sends lines through a controller and waits until it has sent every
# message of them.
sent_count() { grep -c '^sent ' "$work/$1.log"; }
has_sent_count() { [ "$(sent_count "$1")" -ge "$2" ]; }
play() {
    local name=$1 script=$2 messages
    messages=$(printf '%s\n' "$script" | grep -cE '^(cc|note|off|program) ')
    local target=$(($(sent_count "$name") + messages))
    send "$name" "$script"
    wait_for "${3:-60}" has_sent_count "$name" "$target"
}

repeat() { local i; for ((i = 0; i < $1; ++i)); do echo "$2"; done; }

#------------------------------------------------------------------------------
# Exit codes and faults.

# watch_exit [WINDOWS_PID_TO_SKIP...]: starts ExitCodeWatch.exe, which looks
# for a Varnelo-QA.exe other than the ones given, running or still to come,
# and waits until it looks; sets $watch_log. It is started before the process
# it is to find, so that its own start is not added to a wait for that one.
# A watch that has not started in 60 s is ended and started once more, said
# with what runs in the VM: its start is Wine's alone (in one CI run on a
# loaded machine one printed nothing in 120 s, where it takes 3 to 4 s).
watch_count=0
watch_exit() {
    local try
    for try in 1 2; do
        watch_count=$((watch_count + 1))
        watch_log=$work/watch-$watch_count.log
        wine "$work/app/ExitCodeWatch.exe" Varnelo-QA.exe "$@" >"$watch_log" 2>&1 &
        local watch_pid=$!
        wait_for 60 grep -q '^looking for ' "$watch_log" && return 0
        echo "ExitCodeWatch has not started 60 s after wine started it (try $try); what runs in the VM:"
        ps --ppid 2 -p 2 -N -o pid,stat,etime,time,rss,args
        free -m
        tr -d '\r' <"$watch_log"
        kill "$watch_pid" 2>/dev/null
    done
    return 1
}
# watch_found: waits until the watch started last has found its process;
# sets $watched to that process's Windows ID.
watch_found() {
    wait_for 300 grep -q '^watching ' "$watch_log" || { tr -d '\r' <"$watch_log"; return 1; }
    watched=$(tr -d '\r' <"$watch_log" | sed -n 's/^watching //p')
}
# The exit code the watched process passed to Windows, once it has ended.
has_reported() { grep -q '^exit code ' "$1"; }
windows_exit_code() { tr -d '\r' <"$1" | sed -n 's/^exit code //p'; }

# Whether a process has ended (a zombie has: its core, if any, is written).
has_ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# wine_midi_fault PID: whether the only core dump of that process is Wine's
# MIDI notify thread faulting in Wine's ntdll.so (see the top). Says what it
# found either way.
wine_midi_fault() {
    local cores=("$work/cores/core.$1."*)
    if [ ${#cores[@]} != 1 ] || [ ! -e "${cores[0]}" ]; then
        echo "  no single core dump of process $1: ${cores[*]##*/}"
        return 1
    fi
    # The file is named after the faulting thread (its name cut to 15
    # characters by the kernel).
    local thread=${cores[0]##*/core.$1.} frame
    frame=$(gdb -batch -nx -ex 'frame 0' /usr/lib/wine/wine64 "${cores[0]}" 2>/dev/null | grep -m 1 '^#0 ')
    echo "  core dump of process $1: thread '$thread', $frame"
    [ "$thread" = winealsa_midi_n ] && [[ "$frame" == *" from "*/x86_64-unix/ntdll.so ]]
}

# Whether the process with a Windows ID closed every MIDI input it opened.
closed_its_inputs() { grep -q "^$(printf %04x "$1"):[0-9a-f]*:trace:midi:.*Stopped thread for midi-in" "$work/wine.log"; }

# check_exit WHAT PID STATUS WATCH_LOG: the process closed its MIDI inputs
# and exited with exit code 0, and its Unix status (empty where it is not this
# shell's child) is 0, or the fault of Wine's at the end with a core dump to
# show it; a core dump of it fails in any case but that one.
check_exit() {
    local what=$1 pid=$2 status=$3 code windows_id
    code=$(windows_exit_code "$4")
    windows_id=$(tr -d '\r' <"$4" | sed -n 's/^watching //p')
    if [ "$code" != 0 ]; then
        fail "$what: exit code ${code:-unknown} (status $status)"
        tr -d '\r' <"$work/wine.log" | grep -v ':trace:midi:' | tail -n 15
    elif ! closed_its_inputs "$windows_id"; then
        fail "$what: exit code 0, but process $windows_id did not close its MIDI inputs (status $status)"
    elif [ "$status" != 0 ] && [ "$status" != 139 ] && [ -n "$status" ]; then
        fail "$what: exit code 0 but status $status"
    elif [ "$status" = 139 ] && ! compgen -G "$work/cores/core.$pid.*" >/dev/null; then
        fail "$what: status 139 without a core dump"
    elif ! compgen -G "$work/cores/core.$pid.*" >/dev/null; then
        pass "$what: exit code 0${status:+, status $status}"
    elif wine_midi_fault "$pid"; then
        pass "$what: exit code 0 (then Wine's MIDI notify thread faulted in Wine's ntdll.so as Wine ended the process${status:+: status $status})"
    else
        fail "$what: exit code 0, but the process faulted${status:+ (status $status)}"
    fi
}

#------------------------------------------------------------------------------
# The steps of the check, in the order vm_main runs them. What one step
# finds that a later one needs is in globals: the controller's port, the
# look-alikes' names, each app's process and window, the states each button
# must show (wanted) and the last settled screenshot (shot).
declare -A wanted=()
states=(held reported untouched)

# The look-alikes and the controller, each a virtual controller; sets $port.
start_the_controllers() {
    # The look-alikes first, so that they come before the controller in the
    # lists: a tool that took one for it would listen to that one. The
    # client names are long enough (22 characters or more) that Windows
    # names each input by its port alone.
    alikes=(VARNELO "varnelo 2" "Varnelo pads")
    local n
    for n in 0 1 2; do
        start_controller alike$n --client "Varnelo look-alike ports" --name "${alikes[n]}"
        wait_for 30 has_created alike$n "${alikes[n]}" || { cat "$work/alike$n.log"; exit 1; }
    done
    start_controller main
    wait_for 30 has_created main varnelo || { cat "$work/main.log"; exit 1; }
    port=$(address_of main varnelo)
}

# The Linux app, the reference; sets $linux_pid and $linux_window.
start_the_linux_app() {
    "$linux_app" >"$work/linux.log" 2>&1 &
    linux_pid=$!
    wait_for_window 120 "$linux_pid" || { fail "no window of the Linux app"; cat "$work/linux.log"; exit 1; }
    linux_window=$(windows_of "$linux_pid")
}

# Wine's desktop, kept up by DesktopKeeper.exe; sets $keeper.
start_wines_desktop() {
    # Wine's server, services and desktop process first, kept running for
    # both instances of the tool: a Windows process that opens the first
    # window starts the desktop process and waits only some 10 s for it,
    # which under emulation, starting cold, may not be enough; then it has no
    # display driver, and JUCE fails without one. DesktopKeeper.exe is
    # started until it has opened its (hidden) window, and keeps the desktop
    # process up until the end.
    local wine_start=$SECONDS tries=0
    wineserver -p
    mkdir -p "$work/app"
    cp "$desktop_keeper" "$work/app/DesktopKeeper.exe"
    keeper_settled() { grep -q '^ready' "$work/keeper.log" || is_gone "$keeper"; }
    while :; do
        tries=$((tries + 1))
        wine "$work/app/DesktopKeeper.exe" >"$work/keeper.log" 2>&1 &
        keeper=$!
        wait_for 300 keeper_settled && grep -q '^ready' "$work/keeper.log" && break
        [ $tries = 5 ] && { echo "Wine's desktop did not start"; tr -d '\r' <"$work/keeper.log"; exit 1; }
        kill "$keeper" 2>/dev/null
    done
    echo "Wine's desktop is up $((SECONDS - wine_start)) s after the server started (try $tries)"
}

# The Windows executable, watched for its exit; sets $wine_pid, $wine_window,
# $old_watch_log and $old_windows_id.
start_the_windows_app() {
    # The executable from a folder in the VM's overlay: Wine cannot start it
    # straight from the 9p share. Wine's error reports go to its log.
    cp "$exe" "$work/app/Varnelo-QA.exe"
    cp "$watch_program" "$work/app/ExitCodeWatch.exe"
    watch_exit || { fail "ExitCodeWatch did not start"; exit 1; }
    local wine_start=$SECONDS
    # Wine's ALSA driver traces the MIDI inputs opened and closed (the new
    # instance's to the same log), each line led by the Windows process ID.
    WINEDEBUG=fixme-all,+pid,+midi wine "$work/app/Varnelo-QA.exe" >"$work/wine.log" 2>&1 &
    wine_pid=$!
    if ! wait_for_window 300 "$wine_pid"; then
        fail "no window of the Windows executable"
        tr -d '\r' <"$work/wine.log" | grep -v ':trace:midi:'
        exit 1
    fi
    wine_window=$(windows_of "$wine_pid")
    echo "the Windows window is up $((SECONDS - wine_start)) s after wine started"
    xdotool windowmove --sync "$wine_window" 10 40
    xdotool windowmove --sync "$linux_window" 900 40
    watch_found || { fail "ExitCodeWatch did not find the Windows executable"; exit 1; }
    old_watch_log=$watch_log old_windows_id=$watched
}

# Both tools open the controller's port, start dark red and hear it.
check_both_listen() {
    # Both tools have opened the controller's port. (Each opens every input
    # it finds, so this does not show which one it hears.)
    if wait_for 120 has_subscribers "$port" 2; then
        pass "both tools have opened the controller's port"
    else
        fail "the controller's port has $(subscribers_of "$port") subscribers, not 2"
    fi

    check_window "at start every control is dark red"

    # Both hear it: a press and release of cc1 shows in each window. (The
    # session below presses cc1 again and holds it.)
    play main "${press[cc1]}"$'\n'"${release[cc1]}" || fail "the controller did not send cc1"
    if wait_for 60 shows "$wine_window" cc1 reported && shows "$linux_window" cc1 reported; then
        pass "both tools listen to the controller"
    else
        fail "cc1 does not show reported in both windows: the tools do not both listen to the controller"
    fi
}

# A session: every control in its colour and place, each message once.
check_a_session() {
    # Every button to a state of its own (held, reported or untouched, in
    # turn, so that neighbours differ), the faders moved and the encoders
    # stepped: 50, 0, 20 and 100 steps. pad16 stays untouched: its press is
    # the mark that the later scripts have arrived.
    local script='' i=0 name state
    for name in "${buttons[@]}"; do
        [ "$name" = pad16 ] && continue
        state=${states[i++ % 3]}
        wanted[$name]=$state
        case $state in
        held) script+="${press[$name]}"$'\n' ;;
        reported) script+="${press[$name]}"$'\n'"${release[$name]}"$'\n' ;;
        esac
    done
    script+=$'cc 73 64\ncc 74 0\n'
    script+=$(repeat 50 "cc 75 127")$'\n'$(repeat 20 "cc 77 127")$'\n'$(repeat 100 "cc 78 127")
    play main "await"$'\n'"$script" || fail "the controller did not send the session"
    check_window "a session: each control in its colour and place, each message once"
    check_thumbs "a session: each knob and fader where its value puts it"
}

# Inputs that only look like the controller change nothing.
check_the_look_alikes() {
    # The look-alikes press, release and move what they can; then pad16,
    # through the controller, marks the end. Nothing else may change.
    local before name n
    before=$shot
    local disturbance=''
    for name in cc1 cc2 pad1 pad3 zero bracket2; do
        disturbance+="${press[$name]}"$'\n'"${release[$name]}"$'\n'
    done
    disturbance+=$'cc 73 0\ncc 74 127\n'$(repeat 10 "cc 76 127")
    for n in 0 1 2; do
        send alike$n "$disturbance"
    done
    for n in 0 1 2; do
        wait_for 60 grep -q "sent cc 76 127 from '${alikes[n]}'" "$work/alike$n.log" || fail "'${alikes[n]}' did not send"
    done
    play main "${press[pad16]}" || fail "the controller did not send the mark"
    if wait_for 60 shows "$wine_window" pad16 held && settled_screenshot; then
        local errors=0 wine_origin
        wine_origin=$(origin_of "$wine_window")
        for name in "${buttons[@]}" "${sliders[@]}"; do
            [ "$name" = pad16 ] && continue
            local differing
            differing=$(differing_pixels "$before" "$wine_origin" "$shot" "$wine_origin" "$(control_bounds "$name")")
            [ "$differing" = 0 ] || { echo "  $name changed ($differing pixels)"; errors=$((errors + 1)); }
        done
        [ $errors = 0 ] && pass "inputs named VARNELO, 'varnelo 2' and 'Varnelo pads' change nothing" \
            || fail "the look-alike inputs changed $errors controls"
    else
        fail "the controller's mark (pad16 held) did not show"
    fi
    wanted[pad16]=held
}

# A paced burst of 10,000 mixed messages arrives whole.
check_a_burst() {
    # A burst of 10,000 messages at 1,000 a second: rounds of encoder steps
    # up and down (every encoder drifting, by an extra step every few rounds,
    # to a place of its own), presses and releases of every button, fader
    # moves, controllers and notes that move nothing, program changes. Then
    # every button is set to a state of its own (held or reported, the other
    # way round from the session) and, last, pad16 pressed again.
    local rate=1000 coda='' body i=0 name state
    for name in "${buttons[@]}"; do
        [ "$name" = pad16 ] && continue
        state=${states[++i % 2]}
        wanted[$name]=$state
        case $state in
        held) coda+="${press[$name]}"$'\n' ;;
        reported) coda+="${press[$name]}"$'\n'"${release[$name]}"$'\n' ;;
        esac
    done
    coda+=$'cc 73 100\ncc 74 27\n'"${press[pad16]}"
    local mixed=()
    for name in "${buttons[@]}"; do mixed+=("${press[$name]}" "${release[$name]}"); done
    mixed+=("cc 73 5" "cc 74 120" "cc 100 64" "note 20 90" "off 20" "program 3" "cc 44 127" "note 70 1")
    local coda_length
    coda_length=$(printf '%s\n' "$coda" | wc -l)
    body=$(awk -v total=$((10000 - coda_length)) -v count=${#mixed[@]} -v mixed="$(printf '%s\n' "${mixed[@]}")" '
        BEGIN {
            split(mixed, m, "\n")
            # Whole rounds (12 lines at most), then messages that move nothing.
            for (r = 0; n <= total - 12; ++r) {
                line("cc 75 127"); line("cc 75 0"); if (r % 10 == 0) line("cc 75 127")
                line("cc 76 127"); line("cc 76 0"); if (r % 12 == 0) line("cc 76 127")
                line("cc 77 127"); line("cc 77 0"); if (r % 9 == 0) line("cc 77 127")
                line("cc 78 0"); line("cc 78 127"); if (r % 15 == 0) line("cc 78 0")
                line(m[(2 * r) % count + 1]); line(m[(2 * r + 1) % count + 1])
            }
            while (n < total) line("program 5")
        }
        function line(text) { ++n; print text }')
    local sent_before burst_start
    sent_before=$(sent_count main)
    burst_start=$SECONDS
    play main "rate $rate"$'\n'"$body"$'\n'"$coda" 300 || fail "the controller did not send the burst"
    local sent=$(($(sent_count main) - sent_before))
    echo "the burst: $sent messages sent at $rate a second in $((SECONDS - burst_start)) s"
    [ "$sent" = 10000 ] || fail "the burst was $sent messages, not 10000"
    # pad16 was released in the body: held again, it shows the burst's end.
    wait_for 120 shows "$wine_window" pad16 held || fail "the end of the burst did not show"
    check_window "a burst of 10,000 messages arrives whole"
}

# "#" hands over to a new instance, and both exit with 0.
check_the_restart() {
    # "#": the old instance exits with 0; the new one comes up, all dark red,
    # hears the controller that is still there, and exits with 0 when its
    # window is closed.
    watch_exit "$old_windows_id" || { fail "ExitCodeWatch did not start for the new instance"; return; }
    click_at "$wine_window" "$(control_centre restart)"
    local restart_start=$SECONDS status name
    if wait_for 120 is_gone "$wine_pid"; then
        wait "$wine_pid"
        status=$?
        wait_for 60 has_reported "$old_watch_log"
        check_exit "the restarted instance" "$wine_pid" "$status" "$old_watch_log"
    else
        fail "the restarted instance did not end"
    fi
    if wait_for_window 300 "" "$linux_window"; then
        new_window=$window
        echo "the new instance's window is up $((SECONDS - restart_start)) s after the click"
        wine_window=$new_window
        local new_pid
        new_pid=$(xdotool getwindowpid "$wine_window")
        watch_found || fail "ExitCodeWatch did not find the new instance"
        xdotool windowmove --sync "$wine_window" 10 40
        wait_for 120 has_subscribers "$port" 2 || fail "the new instance has not opened the controller's port"
        # (The Linux app keeps its own states.)
        local all_untouched=0
        settled_screenshot
        for name in "${buttons[@]}"; do
            near "$(fill_of "$shot" "$name" "$(origin_of "$wine_window")")" "${fill[untouched]}" 20 || all_untouched=$((all_untouched + 1))
        done
        [ $all_untouched = 0 ] && pass "the new instance starts dark red" || fail "$all_untouched buttons of the new instance are not dark red"
        play main "${press[cc1]}"$'\n'"${release[cc1]}"$'\n'"${release[pad16]}"$'\n'"${press[pad16]}" || fail "the controller did not send"
        if wait_for 60 shows "$wine_window" pad16 held && shows "$wine_window" cc1 reported && shows "$wine_window" cc2 untouched; then
            pass "the new instance hears the controller"
        else
            fail "the new instance does not show the controller's messages"
        fi
        # Not this shell's child: its Unix status is not known here, but a
        # core dump would be.
        wmctrl -i -c "$wine_window"
        if wait_for 120 has_reported "$watch_log" && wait_for 60 has_ended "$new_pid"; then
            check_exit "the new instance, closed" "$new_pid" "" "$watch_log"
        else
            fail "the new instance did not end when its window was closed"
        fi
    else
        fail "no new instance with a window after '#'"
    fi
}

vm_main() {
    work=$1 exe=$2 watch_program=$3 desktop_keeper=$4 controller_program=$5 linux_app=$6
    trap vm_cleanup EXIT
    local start=$SECONDS
    # Core dumps of the processes that fault, named by process ID and by the
    # name of the faulting thread.
    mkdir -p "$work/cores"
    ulimit -c unlimited
    echo "$work/cores/core.%p.%e" >/proc/sys/kernel/core_pattern || { echo "cannot set the VM's core pattern"; exit 1; }
    start_display 1720x720x24 || exit 1

    start_the_controllers
    start_the_linux_app
    start_wines_desktop
    start_the_windows_app
    check_both_listen
    check_a_session
    check_the_look_alikes
    check_a_burst
    check_the_restart

    echo "in the VM: $((SECONDS - start)) s"
    finish "checks of the controller under Wine"
}

if [ "${1:-}" = --in-vm ]; then
    shift
    vm_main "$@"
else
    [ $# = 5 ] || { echo "Usage: $0 Varnelo-QA.exe ExitCodeWatch.exe DesktopKeeper.exe varnelo-virtual-controller Varnelo-QA"; exit 2; }
    host_main "$@"
fi
