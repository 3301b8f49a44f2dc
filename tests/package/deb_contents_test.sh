#!/usr/bin/env bash
# The Debian package, unpacked into a scratch folder without installing it:
# exactly the files it must hold, with Debian's owners and modes; every
# library the executable links resolves, and each (with those JUCE opens at
# run time) comes from a package the package depends on, and none of them
# is libjpeg62-turbo, which Ubuntu lacks, with no alternative; the desktop entry
# is valid and starts the packaged executable; the copyright file names the
# GPLv3 whose text Debian ships, which is the project's LICENSE.
# Usage: deb_contents_test.sh varnelo-qa_1.0.0_amd64.deb LICENSE
set -u

# linked_libraries EXE, opened_libraries EXE
# shellcheck source=executable_libraries.sh
source "$(dirname "${BASH_SOURCE[0]}")/executable_libraries.sh"
# pass, fail, finish
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

deb=$1 licence=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }
exe=$work/root/usr/bin/Varnelo-QA

#------------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version) $(field Architecture)" = "varnelo-qa 1.0.0 amd64" ] \
    && pass "package varnelo-qa, version 1.0.0, amd64" \
    || fail "package '$(field Package)', version '$(field Version)', architecture '$(field Architecture)'"

# Every file (directories aside), its mode and owner.
sort >"$work/expected" <<'LIST'
-rwxr-xr-x root/root ./usr/bin/Varnelo-QA
-rw-r--r-- root/root ./usr/share/applications/varnelo-qa.desktop
-rw-r--r-- root/root ./usr/share/doc/varnelo-qa/README.md
-rw-r--r-- root/root ./usr/share/doc/varnelo-qa/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/varnelo-qa/copyright
-rw-r--r-- root/root ./usr/share/man/man1/Varnelo-QA.1.gz
LIST
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$work/actual"
if diff -u "$work/expected" "$work/actual" >"$work/difference"; then
    pass "the package holds exactly the expected files"
else
    fail "the package's files differ:"
    cat "$work/difference"
fi
bad_dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print $1, $2, $6 }')
[ -z "$bad_dirs" ] && pass "every directory is drwxr-xr-x root/root" || fail "directories: $bad_dirs"

#------------------------------------------------------------------------------
# The libraries. ldd resolves what the executable links; JUCE opens the X
# libraries itself (by the names in its code), which ldd does not see.
depends=$(field Depends)
echo "Depends: $depends"
# Debian's libjpeg.so.62 is in libjpeg62-turbo, a package Ubuntu does not have.
lone=$(tr ',' '\n' <<<"$depends" | grep -v '|' | awk '$1 == "libjpeg62-turbo"')
[ -z "$lone" ] && pass "no dependency on libjpeg62-turbo without an alternative (Ubuntu has no such package)" \
    || fail "a dependency on libjpeg62-turbo alone:$lone"
if [ -x "$exe" ]; then
    missing=$(ldd "$exe" 2>&1 | grep -E 'not found|not a dynamic')
    [ -z "$missing" ] && pass "ldd resolves every library the executable needs" || fail "ldd: $missing"

    linked=$(linked_libraries "$exe")
    opened=$(opened_libraries "$exe")
    [ -n "$linked" ] || fail "no linked libraries read from the executable"
    [ -n "$opened" ] || fail "no library names found in the executable but those it links"
    echo "linked: $(tr '\n' ' ' <<<"$linked"); opened at run time: $(tr '\n' ' ' <<<"$opened")"

    # The packages named in Depends, without their versions.
    depended=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | sort -u)
    mapfile -t libraries < <(printf '%s\n' "$linked" "$opened")
    # (One look-up for all: the owning package of each, "package[:arch]: path".)
    # shellcheck disable=SC2046
    dpkg -S $(printf '*/x86_64-linux-gnu/%s ' "${libraries[@]}") >"$work/owners" 2>/dev/null
    needed=()
    before=$failures
    for library in "${libraries[@]}"; do
        owner=$(grep -F "/$library" "$work/owners" | awk -v name="/$library" 'substr($NF, length($NF) - length(name) + 1) == name { print $1; exit }' | cut -d: -f1)
        if [ -z "$owner" ]; then
            fail "$library: no package of this machine has it"
        elif grep -qxF "$owner" <<<"$depended"; then
            needed+=("$owner")
        else
            fail "$library comes from $owner, which the package does not depend on"
        fi
    done
    [ $failures = "$before" ] && pass "every library linked or opened comes from a dependency: $(printf '%s ' "${needed[@]}")"
    # And no dependency that none of them needs.
    unneeded=$(comm -23 <(echo "$depended") <(printf '%s\n' "${needed[@]}" | sort -u))
    [ -z "$unneeded" ] && pass "every dependency provides one of them" || fail "dependencies no library needs: $(tr '\n' ' ' <<<"$unneeded")"
else
    fail "no executable at /usr/bin/Varnelo-QA"
fi

#------------------------------------------------------------------------------
entry=$work/root/usr/share/applications/varnelo-qa.desktop
if [ -f "$entry" ]; then
    if report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ]; then
        pass "desktop-file-validate accepts the desktop entry"
    else
        fail "desktop-file-validate: $report"
    fi
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ "$command" = Varnelo-QA ] && [ -x "$work/root/usr/bin/$command" ] \
        && pass "the desktop entry starts /usr/bin/$command" || fail "the desktop entry runs '$command'"
else
    fail "no desktop entry at /usr/share/applications/varnelo-qa.desktop"
fi

#------------------------------------------------------------------------------
copyright=$work/root/usr/share/doc/varnelo-qa/copyright
if [ -f "$copyright" ]; then
    head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        && grep -qx 'License: GPL-3' "$copyright" && grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" \
        && pass "the copyright file is in Debian's format and names the GPLv3 in /usr/share/common-licenses" \
        || fail "the copyright file is not Debian's format for the GPLv3"
    cmp -s /usr/share/common-licenses/GPL-3 "$licence" && pass "Debian's GPL-3 text is the project's LICENSE" \
        || fail "/usr/share/common-licenses/GPL-3 differs from $licence"
else
    fail "no copyright file"
fi
zcat "$work/root/usr/share/doc/varnelo-qa/changelog.gz" 2>/dev/null | head -n 1 | grep -q '^varnelo-qa (1\.0\.0) ' \
    && pass "the changelog is Debian's, for 1.0.0" || fail "the changelog does not start with varnelo-qa (1.0.0)"

finish "checks of the package's contents"
