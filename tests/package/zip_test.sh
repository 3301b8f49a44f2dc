#!/usr/bin/env bash
# The portable zip: one folder holding exactly the executable (the one the
# build made, byte for byte), the GPLv3 (the project's LICENSE) and a short
# README that says what the tool is, that it is under the GPLv3 and where
# its source is.
# Usage: zip_test.sh Varnelo-QA-1.0.0-win64.zip Varnelo-QA.exe LICENSE
set -u

zip=$1 exe=$2 licence=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pass, fail, finish
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

[ -f "$zip" ] || { echo "FAIL: no zip at $zip (tools/package.sh makes it)"; exit 1; }
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/actual"
printf '%s\n' Varnelo-QA-1.0.0-win64/LICENSE.txt Varnelo-QA-1.0.0-win64/README.txt Varnelo-QA-1.0.0-win64/Varnelo-QA.exe >"$work/expected"
if diff -u "$work/expected" "$work/actual" >"$work/difference"; then
    pass "the zip holds exactly Varnelo-QA.exe, LICENSE.txt and README.txt in Varnelo-QA-1.0.0-win64/"
else
    fail "the zip's files differ:"
    cat "$work/difference"
fi

unzip -q "$zip" -d "$work/unpacked" || fail "unzip failed"
folder=$work/unpacked/Varnelo-QA-1.0.0-win64
cmp -s "$folder/Varnelo-QA.exe" "$exe" && pass "Varnelo-QA.exe is the built executable" || fail "Varnelo-QA.exe differs from $exe"
cmp -s "$folder/LICENSE.txt" "$licence" && pass "LICENSE.txt is the GPLv3 of LICENSE" || fail "LICENSE.txt differs from $licence"
readme=$(tr -d '\r' <"$folder/README.txt" 2>/dev/null)
grep -q '^Varnelo-QA 1\.0\.0$' <<<"$readme" && grep -q 'MIDI controller' <<<"$readme" \
    && pass "README.txt says what the tool is" || fail "README.txt does not say what the tool is"
grep -q 'GNU General Public License' <<<"$readme" && grep -q '^Source code: ..*' <<<"$readme" \
    && pass "README.txt names the licence and where the source is" || fail "README.txt lacks the licence or the source"

finish "checks of the zip"
