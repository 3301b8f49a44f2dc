#!/usr/bin/env bash
# The virtual display that a test starts is its own and comes up, however
# many other X servers come and go beside it. ROUNDS displays (20 unless
# given) are started one after another with virtual_display.sh's
# start_display, as every test and the benchmark start theirs, while beside
# them, until the last round ends:
#   - X servers start and stop on this machine's /tmp, as other runs' do;
#   - as root, X servers start and stop on the lowest display numbers in
#     mount namespaces with a /tmp of their own, as the X servers of a run in
#     a Debian tree do: the lock files of this /tmp do not show them, and
#     their abstract sockets are the machine's;
#   - clients connect to the lowest display numbers and leave again, one
#     of them with a window, as a program with no DISPLAY connects to :0.
# Each display must come up with openbox, and be this test's own: a client
# of it sees the screen it was started with, of a size that no other server
# has, openbox still answers there and no stray client's window is on it,
# both at once and after a while of the churn beside it.
# Usage: virtual_display_stress_test.sh [ROUNDS]
set -uo pipefail

# shellcheck source=../support/virtual_display.sh
source "$(dirname "$0")/../support/virtual_display.sh"

rounds=${1:-20}
work=$(mktemp -d)
churners=()
end_churn() {
    [ ${#churners[@]} -gt 0 ] && kill -- "${churners[@]/#/-}" 2>/dev/null
    stop_display
    wait 2>/dev/null
    rm -rf "$work"
}
trap end_churn EXIT
set -m # each churner in a process group of its own, ended whole

# An X server started and stopped, over and over (the screen is 640x480, the
# size of none of the test's own).
churn_host() {
    while :; do
        Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
        sleep 0.$((RANDOM % 5 + 1))
        # Every other one killed outright, as a run that was stopped leaves
        # its X server's lock file and socket behind for the next to take over.
        kill -s "$( ((RANDOM % 2)) && echo KILL || echo TERM)" $! 2>/dev/null
        wait $! 2>/dev/null
    done
}
churn_own_tmp() {
    # shellcheck disable=SC2016 # expanded by the inner bash
    unshare --mount --propagation private bash -c '
        mount -t tmpfs tmpfs /tmp && mkdir -m 1777 /tmp/.X11-unix || exit 1
        while :; do
            for number in 0 1 2 3; do
                Xvfb ":$number" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
                sleep 0.$((RANDOM % 5 + 1))
                kill $! 2>/dev/null
                wait $! 2>/dev/null
            done
        done'
}
# Clients of the lowest numbers, each in for a moment: one that asks and
# leaves, and one that shows a window (named varnelo-stray) for a second.
# Not of a number that an X server held as the test began (a desktop's).
stray_numbers=()
for number in 0 1 2 3 4 5; do
    [ -e "/tmp/.X11-unix/X$number" ] || grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix || stray_numbers+=("$number")
done
churn_clients() {
    while :; do
        for number in "${stray_numbers[@]}"; do
            DISPLAY=:$number timeout 2 xdpyinfo >/dev/null 2>&1
            DISPLAY=:$number timeout -k 1 3 xmessage -name varnelo-stray -timeout 1 stray >/dev/null 2>&1 &
        done
        sleep 0.2
    done
}

for _ in 1 2 3; do
    churn_host &
    churners+=($!)
done
if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
    for _ in 1 2; do
        churn_own_tmp &
        churners+=($!)
    done
else
    echo "note: not root, so no X servers in a /tmp of their own churn beside the displays"
fi
churn_clients &
churners+=($!)

failures=0
fail() {
    echo "FAIL: round $round: $*"
    failures=$((failures + 1))
}

# is_own_display SCREEN: the display DISPLAY names shows a screen of that size, and openbox manages it.
is_own_display() {
    local seen
    seen=$(timeout 10 xdpyinfo 2>&1 | awk '/dimensions:/ { print $2 }')
    [ "$seen" = "$1" ] || {
        echo "a client of $DISPLAY sees a screen of ${seen:-none} (xdpyinfo: $(timeout 10 xdpyinfo 2>&1 | head -n 1))"
        return 1
    }
    timeout 10 wmctrl -m 2>/dev/null | grep -qx 'Name: Openbox' || {
        echo "no openbox answers on $DISPLAY"
        return 1
    }
    ! timeout 10 xdotool search --classname '^varnelo-stray$' >/dev/null 2>&1 || {
        echo "a stray client of another display number has a window on $DISPLAY"
        return 1
    }
}

sleep 1 # the churn under way
for ((round = 1; round <= rounds; round++)); do
    size=1024x$((700 + round))
    start_display "${size}x24" >"$work/start.log" 2>&1 || {
        fail "the display did not come up: $(cat "$work/start.log")"
        stop_display
        continue
    }
    why=$(is_own_display "$size") || fail "at once: $why"
    sleep 2
    why=$(is_own_display "$size") || fail "after 2 s of churn: $why"
    stop_display
done

[ "$failures" = 0 ] && echo "all $rounds displays came up, each the test's own, beside the churn" || echo "$failures of the checks over $rounds rounds failed"
exit $((failures > 0))
