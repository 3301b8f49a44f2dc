#!/usr/bin/env bash
# The executable of the Debian package, unpacked into a scratch folder, runs:
# in Xvfb with openbox it shows one window titled Varnelo-QA and exits with 0
# when the window is closed.
# Usage: deb_app_test.sh varnelo-qa_1.0.0_amd64.deb
set -u

deb=$1
work=$(mktemp -d)
status=

here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../../tools/virtual-display/virtual_display.sh
source "$here/../../tools/virtual-display/virtual_display.sh"
# pass, fail, finish; windows_of, wait_for_window, is_gone
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"

cleanup() {
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

[ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }
start_display || exit 1

"$work/root/usr/bin/Varnelo-QA" >"$work/app.log" 2>&1 &
pid=$!
if wait_for_window 60 "$pid"; then
    ids=$(windows_of "$pid")
    [ "$(wc -w <<<"$ids")" = 1 ] && pass "the packaged executable shows one window titled Varnelo-QA" || fail "windows: $ids"
    close_and_wait "$pid" "$(head -n 1 <<<"$ids")"
    [ "$status" = 0 ] && pass "closing the window exits with 0" || fail "closing the window: exit $status"
    pid=
else
    fail "no Varnelo-QA window appeared"
    cat "$work/app.log"
fi

finish "checks of the packaged executable"
