#!/usr/bin/env bash
# The Windows installer over an installed copy, under Wine (64-bit, a fresh
# prefix), in Xvfb with openbox:
# - while the installed tool runs, an install and an uninstall say so and
#   stop (exit code 1 under /S), and every installed file stays as it was;
# - 1.0.1 installed over 1.0.0, silently (/S) and through its pages, leaves
#   one entry in the list of installed programs, with version 1.0.1, one
#   Start-menu entry and the 1.0.1 executable in place;
# - the 1.0.0 installer, silent or not, refuses to install over 1.0.1 (exit
#   code 1) and changes nothing.
# Usage: wine_upgrade_test.sh Varnelo-QA-1.0.0-win64.exe Varnelo-QA-1.0.1-win64.exe
#            Varnelo-QA.exe (1.0.0's) Varnelo-QA.exe (1.0.1's)
set -u

old_installer=$1 new_installer=$2 old_exe=$3 new_exe=$4
pid=''

here=$(dirname "${BASH_SOURCE[0]}")
# begin_test, open_display; pass, fail, finish; wine_environment, make_wine_prefix; windows_of, wait_for_window, is_gone
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"

end_own_processes() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
}
begin_test wine-no-midi # no sound driver: Windows lists no MIDI input

for file in "$old_installer" "$new_installer" "$old_exe" "$new_exe"; do
    [ -f "$file" ] || { echo "FAIL: no $file"; exit 1; }
done
cmp -s "$old_exe" "$new_exe" && { echo "FAIL: the two executables are the same file: the check could not tell them apart"; exit 1; }

open_display

folder="$WINEPREFIX/drive_c/Program Files/Varnelo-QA"
programs="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_root='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
windows_folder='C:\Program Files\Varnelo-QA'

# Waits for every Windows process to end, but the running tool's (while
# $pid is set, the wineserver lives on for it).
wait_for_wine() {
    [ -n "$pid" ] && return
    timeout 120 wineserver -w
}

# Runs a Windows program to its end and waits for every process it left;
# sets $status.
run_windows() {
    wine "$@" >"$work/run.out" 2>"$work/run.err" &
    wait $!
    status=$?
    wait_for_wine
}

# Runs an installer through its pages, as a tester would with the keyboard:
# Return on each page takes its default button (Next, I Agree, Install,
# Finish; OK in a message box) until the installer ends; sets $status.
run_through_pages() {
    local installer_pid
    wine "$@" >"$work/run.out" 2>"$work/run.err" &
    installer_pid=$!
    for _ in $(seq 120); do
        is_gone "$installer_pid" && break
        window=$(xdotool search --onlyvisible --pid "$installer_pid" --name 'Setup|Varnelo-QA' 2>/dev/null | tail -n 1)
        if [ -n "$window" ]; then
            xdotool windowactivate --sync "$window" >/dev/null 2>&1
            xdotool key Return
        fi
        sleep 1
    done
    if is_gone "$installer_pid"; then
        wait "$installer_pid"
        status=$?
    else
        kill -9 "$installer_pid"
        status=timeout
    fi
    wait_for_wine
}

# The installed programs' entries named Varnelo-QA, one "key version" a line.
installed_entries() {
    wine reg query "$uninstall_root" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { key = $0 }
        $1 == "DisplayName" && $3 == "Varnelo-QA" { named[key] = 1 }
        $1 == "DisplayVersion" { version[key] = $3 }
        END { for (key in named) print key, version[key] }'
}

# Checks that exactly VERSION is installed, with EXE as its executable.
expect_installed() {
    local version=$1 exe=$2 how=$3 entries links
    entries=$(installed_entries)
    [ "$(wc -l <<<"$entries")" = 1 ] && [ "${entries##* }" = "$version" ] \
        && pass "$how: one entry in the installed programs, version $version" \
        || fail "$how: the installed programs list '$(tr '\n' ';' <<<"$entries")'"
    links=$(cd "$programs" 2>/dev/null && find . -iname 'Varnelo-QA*.lnk' | sort | tr '\n' ' ')
    [ "$links" = "./Varnelo-QA/Varnelo-QA.lnk " ] && pass "$how: one Start-menu entry" \
        || fail "$how: the Start-menu entries are '$links'"
    cmp -s "$folder/Varnelo-QA.exe" "$exe" && pass "$how: the $version executable is in place" \
        || fail "$how: Program Files\\Varnelo-QA\\Varnelo-QA.exe is not the $version executable"
    (cd "$folder" 2>/dev/null && find . -type f | sort | tr '\n' ' ') >"$work/files"
    [ "$(cat "$work/files")" = "./LICENSE.txt ./README.txt ./Uninstall.exe ./Varnelo-QA.exe " ] \
        && pass "$how: exactly the four files in Program Files\\Varnelo-QA" || fail "$how: the files are $(cat "$work/files")"
}

# A fingerprint of the installed folder and its entry, to show that nothing changed.
snapshot() {
    (cd "$folder" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 md5sum)
    installed_entries
}

#------------------------------------------------------------------------------
run_windows "$old_installer" /S
[ "$status" = 0 ] && pass "1.0.0 installs silently" || fail "the silent install of 1.0.0: exit $status"
expect_installed 1.0.0 "$old_exe" "1.0.0 installed"

#------------------------------------------------------------------------------
# While the installed tool runs.
wine "$windows_folder\\Varnelo-QA.exe" >"$work/app.log" 2>&1 &
pid=$!
if wait_for_window 60 "$pid"; then
    before=$(snapshot)
    run_windows "$new_installer" /S
    [ "$status" = 1 ] && pass "while the tool runs, the silent install of 1.0.1 stops with exit code 1" \
        || fail "while the tool runs, the silent install of 1.0.1: exit $status"
    [ "$(snapshot)" = "$before" ] && pass "the refused install changed no file and no entry" || fail "the refused install changed the installation"
    # The uninstaller runs from a copy of itself in the temporary folder
    # (Au_.exe), whose exit code nobody sees: the outcome is what is left
    # once that copy has ended. (Wine quotes an argument with a space, so
    # "_?=C:\Program Files\..." cannot make it run in place.)
    run_windows "$windows_folder\\Uninstall.exe" /S
    wait_for 60 bash -c '! pgrep -f "Au_\.exe" >/dev/null' || fail "the uninstaller's copy did not end"
    [ "$(snapshot)" = "$before" ] && pass "while the tool runs, the silent uninstall stops and removes no file and no entry" \
        || fail "while the tool runs, the silent uninstall changed the installation"
    run_through_pages "$new_installer"
    [ "$status" = 1 ] && pass "while the tool runs, the install through its pages stops with exit code 1 at its message" \
        || fail "while the tool runs, the install through its pages: exit $status"
    [ "$(snapshot)" = "$before" ] && pass "the refused install through its pages changed nothing" || fail "the refused install through its pages changed the installation"
    close_and_wait "$pid" "$(windows_of "$pid" | head -n 1)"
    pid=''
else
    fail "no Varnelo-QA window appeared for the installed executable"
fi
timeout 60 wineserver -w

#------------------------------------------------------------------------------
run_windows "$new_installer" /S
[ "$status" = 0 ] && pass "1.0.1 installs silently over 1.0.0" || fail "the silent upgrade to 1.0.1: exit $status"
expect_installed 1.0.1 "$new_exe" "silent upgrade"

before=$(snapshot)
run_windows "$old_installer" /S
[ "$status" = 1 ] && pass "the silent install of 1.0.0 over 1.0.1 is refused with exit code 1" \
    || fail "the silent install of 1.0.0 over 1.0.1: exit $status"
[ "$(snapshot)" = "$before" ] && pass "the refused downgrade changed nothing" || fail "the refused downgrade changed the installation"
run_through_pages "$old_installer"
[ "$status" = 1 ] && pass "the install of 1.0.0 over 1.0.1 through its pages stops with exit code 1 at its message" \
    || fail "the install of 1.0.0 over 1.0.1 through its pages: exit $status"
[ "$(snapshot)" = "$before" ] && pass "the refused downgrade through its pages changed nothing" || fail "the refused downgrade through its pages changed the installation"

#------------------------------------------------------------------------------
# The upgrade through the installer's pages, from a fresh 1.0.0.
run_windows "$windows_folder\\Uninstall.exe" /S
[ -z "$(installed_entries)" ] && pass "1.0.1 uninstalls" || fail "1.0.1 is still listed after its uninstall"
run_windows "$old_installer" /S
run_through_pages "$new_installer"
[ "$status" = 0 ] && pass "1.0.1 installs over 1.0.0 through its pages" || fail "the upgrade through the pages: exit $status"
expect_installed 1.0.1 "$new_exe" "upgrade through the pages"

finish "checks of the upgrade, the downgrade and the running copy"
