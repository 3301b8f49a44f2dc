#!/usr/bin/env bash
# The executable of the Debian package, unpacked into a scratch folder, runs:
# in Xvfb with openbox it shows one window titled Varnelo-QA, whose class is
# the one the package's desktop entry names (StartupWMClass, by which docks
# group the window with its entry), and exits with 0 when the window is
# closed.
# Usage: deb_app_test.sh varnelo-qa_1.0.0_amd64.deb
set -u

deb=$1
status=

here=$(dirname "${BASH_SOURCE[0]}")
# begin_test, open_display; pass, fail, finish; windows_of, wait_for_window, is_gone
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"

end_own_processes() {
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
}
begin_test display

[ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }
open_display

"$work/root/usr/bin/Varnelo-QA" >"$work/app.log" 2>&1 &
pid=$!
if wait_for_window 60 "$pid"; then
    ids=$(windows_of "$pid")
    [ "$(wc -w <<<"$ids")" = 1 ] && pass "the packaged executable shows one window titled Varnelo-QA" || fail "windows: $ids"
    # WM_CLASS is "instance", "class"; a dock matches StartupWMClass to the class.
    window_class=$(xprop -id "$(head -n 1 <<<"$ids")" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
    entry_class=$(sed -n 's/^StartupWMClass=//p' "$work/root/usr/share/applications/varnelo-qa.desktop" 2>/dev/null)
    [ -n "$window_class" ] && [ "$window_class" = "$entry_class" ] \
        && pass "the window's class, $window_class, is the desktop entry's StartupWMClass" \
        || fail "the window's class is '$window_class', the desktop entry's StartupWMClass '$entry_class'"
    close_and_wait "$pid" "$(head -n 1 <<<"$ids")"
    [ "$status" = 0 ] && pass "closing the window exits with 0" || fail "closing the window: exit $status"
    pid=
else
    fail "no Varnelo-QA window appeared"
    cat "$work/app.log"
fi

finish "checks of the packaged executable"
