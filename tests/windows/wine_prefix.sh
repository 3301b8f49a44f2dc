#!/usr/bin/env bash
# Makes the Wine prefix that the Wine checks without MIDI copy, once for the
# build (a CTest fixture): a 64-bit prefix as tests/support/test_lib.sh makes
# it, in FOLDER/prefix, with the HOME it was made under written to FOLDER/home
# (its user folders link there; a copy links them to its own).
# Usage: wine_prefix.sh FOLDER
set -u

# pass, fail, finish; wine_environment, create_wine_prefix
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"
# shellcheck source=../support/virtual_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/virtual_display.sh"

[ -n "${1:-}" ] || { echo "Usage: $0 FOLDER"; exit 2; }
rm -rf "$1"
mkdir -p "$1"
work=$(cd "$1" && pwd)
wine_environment no-midi

cleanup() {
    wineserver -k >/dev/null 2>&1
    stop_display
}
trap cleanup EXIT

# The display first: wineboot may open windows while it sets the prefix up.
start_display || exit 1
create_wine_prefix || exit 1
echo "$HOME" >"$work/made-with-home"
echo "made the Wine prefix in $work/prefix"
