#!/usr/bin/env bash
# tools/debian_apt.sh, which the install step, the Windows JUCE and the Debian
# trees share:
#   - debian_mirror finds the Debian mirror in apt sources of every form the
#     machine may have (one-line lists with options, deb822 stanzas with
#     comments, several URIs, disabled stanzas), never Debian's security
#     archive or another vendor's archive, and says so and fails where the
#     sources name none;
#   - apt_wait_turn waits while another program holds a lock, saying so on
#     one line that names it, and gives up naming it; apt_quietly runs again a
#     command that lost a lock taken after it looked, and shows the output of
#     one that failed otherwise, running it once.
# Each case of the mirror's table is a tree of its own with /etc/os-release
# and /etc/apt in it.
set -uo pipefail

# shellcheck source=../../tools/debian_apt.sh
source "$(dirname "$0")/../../tools/debian_apt.sh"

work=$(mktemp -d)
holders=()
trap '[ ${#holders[@]} -gt 0 ] && kill "${holders[@]}" 2>/dev/null; rm -rf "$work"' EXIT
unset VARNELO_DEBIAN_MIRROR

failures=0
pass() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

#------------------------------------------------------------------------------
# The mirror. Each case: its name, the mirror expected ("none": the lookup
# must fail), then FILE=CONTENT for each file of /etc/apt.
bookworm_security=$'Types: deb\nURIs: http://security.example/debian-security\nSuites: bookworm-security\nComponents: main\n'
vendor_line='deb [signed-by=/usr/share/keyrings/vendor.gpg] https://vendor.example/apt cloud-sdk-bookworm main'
vendor_stanza=$'Types: deb\nURIs: https://vendor.example/node\nSuites: nodistro\nComponents: main\n'

mirror_case() {
    local name=$1 expected=$2 file root output status
    shift 2
    root=$work/$name
    mkdir -p "$root/etc/apt/sources.list.d"
    echo "VERSION_CODENAME=bookworm" >"$root/etc/os-release"
    for file in "$@"; do
        printf '%s\n' "${file#*=}" >"$root/etc/apt/${file%%=*}"
    done
    status=0
    output=$(debian_apt_root=$root debian_mirror 2>"$root/stderr") || status=$?
    if [ "$expected" = none ]; then
        if [ $status != 0 ] && [ -z "$output" ] && grep -q "name no Debian mirror of bookworm" "$root/stderr"; then
            pass "$name: no mirror, and it says so"
        else
            fail "$name: expected no mirror and a message; got '$output' (status $status), stderr: $(cat "$root/stderr")"
        fi
    elif [ $status = 0 ] && [ "$output" = "$expected" ]; then
        pass "$name: $output"
    else
        fail "$name: expected $expected; got '$output' (status $status), stderr: $(cat "$root/stderr")"
    fi
}

mirror_case one-line-list http://mirror.example/debian \
    "sources.list=# deb http://commented.example/debian bookworm main
deb http://mirror.example/debian/ bookworm main contrib"
mirror_case one-line-with-options http://mirror.example/debian \
    "sources.list.d/debian.list=$vendor_line
deb-src http://source-only.example/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main"
mirror_case deb822-after-security-and-vendor http://mirror.example/debian \
    "sources.list.d/a-security.sources=$bookworm_security" \
    "sources.list.d/b-vendor.sources=$vendor_stanza" \
    "sources.list.d/debian.sources=Types: deb
# http://snapshot.example/archive/debian/20250520T000000Z
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
mirror_case deb822-disabled-and-source-stanzas http://second.example/debian \
    "sources.list.d/debian.sources=Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Enabled: no

Types: deb-src
URIs: http://source-only.example/debian
Suites: bookworm

types: deb-src deb
uris: http://second.example/debian http://third.example/debian
suites: bookworm-updates bookworm"
mirror_case security-and-vendors-only none \
    "sources.list.d/security.sources=$bookworm_security" \
    "sources.list.d/vendor.list=$vendor_line" \
    "sources.list.d/vendor.sources=$vendor_stanza"
mirror_case no-sources none

if [ "$(VARNELO_DEBIAN_MIRROR=http://named.example/debian debian_apt_root=$work/no-sources debian_mirror)" = http://named.example/debian ]; then
    pass "VARNELO_DEBIAN_MIRROR names the mirror where the sources name none"
else
    fail "VARNELO_DEBIAN_MIRROR was not taken"
fi

#------------------------------------------------------------------------------
# The locks: files of the test's own, held by flock(1) as apt holds its own.
apt_lock_files=("$work/lock-frontend" "$work/lock")
touch "${apt_lock_files[@]}"

# hold FILE: a process that holds FILE's lock until it is killed; sets $holder.
hold() {
    flock "$1" sleep 600 &
    holder=$!
    holders+=("$holder")
    until apt_lock_holder | grep -q .; do sleep 0.1; done
}

output=$(VARNELO_APT_WAIT=30 apt_wait_turn 2>&1) && [ -z "$output" ] &&
    pass "no lock held: no wait, nothing said" || fail "no lock held: status $?, said: $output"

hold "$work/lock"
sleeper=$(pgrep -P "$holder" sleep)
(sleep 2 && kill "$holder" "$sleeper") &
output=$(VARNELO_APT_WAIT=60 apt_wait_turn 2>&1)
status=$?
if [ $status = 0 ] && [ "$(wc -l <<<"$output")" = 1 ] && grep -q "waiting for process [0-9]* (flock $work/lock sleep 600), which holds $work/lock" <<<"$output"; then
    pass "a lock held a while: one line names its holder, then it goes on ($output)"
else
    fail "a lock held a while: status $status, said: $output"
fi

hold "$work/lock-frontend"
output=$(VARNELO_APT_WAIT=1 apt_wait_turn 2>&1)
status=$?
if [ $status != 0 ] && grep -q "gave up after 1 s: $work/lock-frontend is still held by process $holder (flock " <<<"$output"; then
    pass "a lock held past the wait: it gives up, naming the holder"
else
    fail "a lock held past the wait: status $status, said: $output"
fi
kill "$holder" "$(pgrep -P "$holder" sleep)" 2>/dev/null
wait "$holder" 2>/dev/null

# A command that loses a lock at its first run and passes at its second.
echo 0 >"$work/runs"
lost_once() {
    local runs
    runs=$(($(cat "$work/runs") + 1))
    echo "$runs" >"$work/runs"
    [ "$runs" -ge 2 ] && return 0
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)"
    return 100
}
# Under set -e, as the scripts that use it run.
output=$(set -e; apt_quietly "a step" lost_once 2>&1)
status=$?
[ $status = 0 ] && [ "$(cat "$work/runs")" = 2 ] && [ "$output" = "apt: a step" ] &&
    pass "a command that lost a lock runs again and passes, saying one line" ||
    fail "a command that lost a lock: status $status after $(cat "$work/runs") runs, said: $output"

echo 0 >"$work/runs"
broken() {
    echo $(($(cat "$work/runs") + 1)) >"$work/runs"
    echo "E: Unable to locate package no-such-package"
    return 100
}
output=$(set -e; apt_quietly "another step" broken 2>&1)
status=$?
[ $status = 100 ] && [ "$(cat "$work/runs")" = 1 ] && grep -q "Unable to locate package no-such-package" <<<"$output" &&
    pass "a command that failed otherwise runs once, its output shown and its status kept" ||
    fail "a command that failed otherwise: status $status after $(cat "$work/runs") runs, said: $output"

[ "$failures" = 0 ] && echo "all checks of debian_apt.sh passed" || echo "$failures checks of debian_apt.sh failed"
exit $((failures > 0))
