#!/usr/bin/env bash
# The Windows installer under Wine (64-bit, a fresh prefix, copied from the build's), in Xvfb with
# openbox: a silent install (/S) puts exactly the executable, the licence,
# the README and the uninstaller under Program Files\Varnelo-QA, adds the
# Start-menu entries and registers the tool in the list of installed
# programs, with its version, its publisher (the vendor, not the product)
# and its installed size; the installed executable has the version resource the resource
# check expects, shows its window and exits with 0 when it is closed; a
# silent uninstall removes the files, the Start-menu entries and the
# registry entries again.
# Usage: wine_installer_test.sh Varnelo-QA-1.0.0-win64.exe Varnelo-QA.exe LICENSE
#            resource_check.sh varnelo-pe-report VarneloQA.expected project.nsi
set -u

installer=$1 exe=$2 licence=$3 resource_check=$4 report=$5 expected=$6 script=$7

here=$(dirname "${BASH_SOURCE[0]}")
# begin_test, open_display; pass, fail, finish; wine_environment, make_wine_prefix; windows_of, wait_for_window, is_gone
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"

begin_test wine-no-midi # no sound driver: Windows lists no MIDI input

[ -f "$installer" ] || { echo "FAIL: no installer at $installer (tools/package.sh makes it)"; exit 1; }

#------------------------------------------------------------------------------
# What the installer was made from: a licence page with the GPLv3 and where
# the source is.
licence_page=$(sed -n 's/^ *!insertmacro MUI_PAGE_LICENSE "\(.*\)"$/\1/p' "$script")
if [ -f "$licence_page" ] && grep -q '^Source code: ..*' "$licence_page" \
    && tail -n +4 "$licence_page" | cmp -s - "$licence"; then
    pass "the installer's licence page says where the source is, then gives the GPLv3"
else
    fail "the installer has no licence page with the source and the GPLv3 ($licence_page)"
fi

open_display

drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Varnelo-QA"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Varnelo-QA"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnelo-QA'
vendor_key='HKLM\Software\Varnelo-QA developers\Varnelo-QA'

# Runs a Windows program to its end and waits for every process it left
# (NSIS's uninstaller runs on from a copy of itself); sets $status.
run_windows() {
    wine "$@" >"$work/run.out" 2>"$work/run.err" &
    wait $!
    status=$?
    timeout 120 wineserver -w
}
# A registry value as reg prints it ("" where the key or value is missing).
registry_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}
key_exists() { wine reg query "$1" >/dev/null 2>&1; }

#------------------------------------------------------------------------------
run_windows "$installer" /S
[ "$status" = 0 ] && pass "the silent install exits with 0" || fail "the silent install: exit $status"

(cd "$folder" 2>/dev/null && find . -type f | sort) >"$work/installed"
printf '%s\n' ./LICENSE.txt ./README.txt ./Uninstall.exe ./Varnelo-QA.exe >"$work/expected-files"
diff -u "$work/expected-files" "$work/installed" >"$work/difference" \
    && pass "Program Files\\Varnelo-QA holds exactly Varnelo-QA.exe, LICENSE.txt, README.txt and Uninstall.exe" \
    || { fail "the installed files differ:"; cat "$work/difference"; }
cmp -s "$folder/Varnelo-QA.exe" "$exe" && pass "the installed Varnelo-QA.exe is the built executable" || fail "the installed executable differs from $exe"
cmp -s "$folder/LICENSE.txt" "$licence" && pass "the installed LICENSE.txt is the GPLv3 of LICENSE" || fail "the installed LICENSE.txt differs"
tr -d '\r' <"$folder/README.txt" 2>/dev/null | grep -q '^Source code: ..*' && pass "the installed README.txt says where the source is" \
    || fail "the installed README.txt does not say where the source is"

if bash "$resource_check" "$report" "$folder/Varnelo-QA.exe" "$expected"; then
    pass "the installed executable's version resource is the expected one"
else
    fail "the installed executable's resources differ from $expected"
fi

# The Start-menu entries point at the installed programs.
for entry in Varnelo-QA:Varnelo-QA.exe Uninstall:Uninstall.exe; do
    link="$menu/${entry%%:*}.lnk"
    if [ -f "$link" ] && strings -a -e l "$link" | cat - <(strings -a "$link") | grep -qiF "Program Files\\Varnelo-QA\\${entry#*:}"; then
        pass "Start menu: ${entry%%:*} starts ${entry#*:}"
    else
        fail "Start menu: no ${entry%%:*}.lnk for ${entry#*:} in $menu"
    fi
done

# The entry in the list of installed programs.
[ "$(registry_value "$uninstall_key" DisplayName)" = Varnelo-QA ] && pass "installed programs: DisplayName Varnelo-QA" \
    || fail "installed programs: DisplayName '$(registry_value "$uninstall_key" DisplayName)'"
[ "$(registry_value "$uninstall_key" DisplayVersion)" = 1.0.0 ] && pass "installed programs: DisplayVersion 1.0.0" \
    || fail "installed programs: DisplayVersion '$(registry_value "$uninstall_key" DisplayVersion)'"
[ "$(registry_value "$uninstall_key" UninstallString)" = '"C:\Program Files\Varnelo-QA\Uninstall.exe"' ] \
    && pass "installed programs: UninstallString names the uninstaller" \
    || fail "installed programs: UninstallString '$(registry_value "$uninstall_key" UninstallString)'"

[ "$(registry_value "$uninstall_key" Publisher)" = "Varnelo-QA developers" ] && pass "installed programs: Publisher Varnelo-QA developers" \
    || fail "installed programs: Publisher '$(registry_value "$uninstall_key" Publisher)'"
# EstimatedSize: a DWORD in KiB, which Apps & Features shows; the files' own size, within 5 %.
size=$(registry_value "$uninstall_key" EstimatedSize)
folder_size=$(du -sk --apparent-size "$folder" 2>/dev/null | cut -f1)
if [[ $size =~ ^REG_DWORD\ +0x[0-9a-fA-F]+$ || $size =~ ^0x[0-9a-fA-F]+$ ]]; then
    size=$((${size##* }))
    [ $((size * 100)) -ge $((folder_size * 95)) ] && [ $((size * 100)) -le $((folder_size * 105)) ] \
        && pass "installed programs: EstimatedSize $size KiB, the installed files' $folder_size KiB" \
        || fail "installed programs: EstimatedSize $size KiB, but the installed files take $folder_size KiB"
else
    fail "installed programs: no EstimatedSize DWORD ('$size')"
fi

key_exists "$vendor_key" && pass "the installation folder is registered under $vendor_key" || fail "no $vendor_key"

#------------------------------------------------------------------------------
# The installed executable runs from where it was installed.
wine 'C:\Program Files\Varnelo-QA\Varnelo-QA.exe' >"$work/app.log" 2>&1 &
pid=$!
if wait_for_window 60 "$pid"; then
    ids=$(windows_of "$pid")
    [ "$(wc -w <<<"$ids")" = 1 ] && pass "the installed executable shows one window titled Varnelo-QA" || fail "windows: $ids"
    close_and_wait "$pid" "$(head -n 1 <<<"$ids")"
    [ "$status" = 0 ] && pass "closing the window exits with 0" || fail "closing the window: exit $status"
else
    fail "no Varnelo-QA window appeared for the installed executable"
    kill -9 "$pid" 2>/dev/null
fi
timeout 60 wineserver -w

#------------------------------------------------------------------------------
run_windows 'C:\Program Files\Varnelo-QA\Uninstall.exe' /S
[ "$status" = 0 ] && pass "the silent uninstall exits with 0" || fail "the silent uninstall: exit $status"
[ ! -e "$folder" ] && pass "the uninstall removes Program Files\\Varnelo-QA" \
    || fail "left in Program Files\\Varnelo-QA: $(cd "$folder" && find . | tr '\n' ' ')"
[ ! -e "$menu" ] && pass "the uninstall removes the Start-menu entries" || fail "left in the Start menu: $(ls "$menu")"
# (reg itself works: a key that stays is found.)
key_exists 'HKLM\Software\Microsoft\Windows\CurrentVersion' || fail "reg query finds no key at all"
key_exists "$uninstall_key" && fail "the uninstall leaves $uninstall_key" || pass "the uninstall removes the installed-programs entry"
key_exists "$vendor_key" && fail "the uninstall leaves $vendor_key" || pass "the uninstall removes $vendor_key"

finish "checks of the installer"
