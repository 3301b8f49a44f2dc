#!/usr/bin/env bash
# The Debian package, unpacked into a scratch folder without installing it:
# exactly the files it must hold, with Debian's owners and modes; every
# library the executable links resolves, and each (with those JUCE opens at
# run time) comes from a package the package depends on, and none of them
# is libjpeg62-turbo, which Ubuntu lacks, with no alternative; the desktop entry
# is valid, starts the packaged executable and names the window's class and
# the packaged icon; the AppStream metainfo is valid and names that entry and
# icon; the copyright file names the GPLv3 whose text Debian ships, which is
# the project's LICENSE; every link of the installed README leads to a file
# of the package.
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
-rw-r--r-- root/root ./usr/share/doc/varnelo-qa/docs/window.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/varnelo-qa.svg
-rw-r--r-- root/root ./usr/share/man/man1/Varnelo-QA.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/invalid.varnelo.VarneloQA.metainfo.xml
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
    # (deb_app_test.sh compares it with the class of the running window.)
    window_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    [ "$window_class" = Varnelo-QA ] && pass "the desktop entry names the window's class, Varnelo-QA" \
        || fail "the desktop entry's StartupWMClass is '$window_class', not Varnelo-QA"
    entry_icon=$(sed -n 's/^Icon=//p' "$entry")
    icon_file=$work/root/usr/share/icons/hicolor/scalable/apps/$entry_icon.svg
    if [ -n "$entry_icon" ] && [ -f "$icon_file" ]; then
        pass "the desktop entry's icon $entry_icon is installed in hicolor, scalable"
    else
        fail "the desktop entry's icon '$entry_icon' is not at $icon_file"
    fi
else
    fail "no desktop entry at /usr/share/applications/varnelo-qa.desktop"
fi

# The icon: a square SVG drawing of the 4 by 4 pad grid, in the colours of
# the window (dark red, forest green, green-yellow).
icon=$work/root/usr/share/icons/hicolor/scalable/apps/varnelo-qa.svg
if [ -f "$icon" ] && python3 - "$icon" <<'PYTHON'; then
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
svg = "{http://www.w3.org/2000/svg}"
assert root.tag == svg + "svg", root.tag
x, y, width, height = (float(v) for v in root.get("viewBox").split())
assert width == height, "not square"
pads = [r for r in root.iter(svg + "rect") if r.get("width") != root.get("width")]
assert len(pads) == 16, "%d pads" % len(pads)
assert len({(r.get("x"), r.get("y")) for r in pads}) == 16 and len({r.get("x") for r in pads}) == 4 and len({r.get("y") for r in pads}) == 4, "not a 4 by 4 grid"
assert {r.get("fill").lower() for r in pads} == {"#8b0000", "#228b22", "#adff2f"}, "other colours"
PYTHON
    pass "the icon is a square SVG of a 4 by 4 grid in dark red, forest green and green-yellow"
else
    fail "the icon is not a square SVG of the 4 by 4 pad grid in the window's colours"
fi

#------------------------------------------------------------------------------
# What software centres read: the AppStream metainfo, valid by AppStream's
# own validator (without the network: the screenshot's web address is not
# fetched), for the packaged desktop entry and icon.
metainfo=$work/root/usr/share/metainfo/invalid.varnelo.VarneloQA.metainfo.xml
if [ -f "$metainfo" ]; then
    if report=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1); then
        pass "appstreamcli validate accepts the metainfo"
    else
        fail "appstreamcli validate rejects the metainfo:"
    fi
    echo "$report"
    tag() { python3 -c 'import sys, xml.etree.ElementTree as t; e = t.parse(sys.argv[1]).getroot().find(sys.argv[2]); print("" if e is None else (e.text or "").strip() + "|" + str(e.attrib.get(sys.argv[3] if len(sys.argv) > 3 else "", "")))' "$metainfo" "$@"; }
    [ "$(tag id)" = "invalid.varnelo.VarneloQA|" ] && pass "metainfo: the identifier matches the file's name" || fail "metainfo: id '$(tag id)'"
    [ "$(tag name)" = "Varnelo-QA|" ] && pass "metainfo: name Varnelo-QA" || fail "metainfo: name '$(tag name)'"
    [ "$(tag project_license)" = "GPL-3.0-only|" ] && pass "metainfo: licence GPL-3.0-only" || fail "metainfo: licence '$(tag project_license)'"
    grep -q 'MIDI controller' <<<"$(tag description/p)" && pass "metainfo: a description" || fail "metainfo: no description"
    [ "$(tag releases/release version)" = "|1.0.0" ] && pass "metainfo: release 1.0.0" || fail "metainfo: release '$(tag releases/release version)'"
    launchable=$(tag launchable | cut -d'|' -f1)
    [ -f "$work/root/usr/share/applications/$launchable" ] && pass "metainfo: launches the packaged desktop entry $launchable" \
        || fail "metainfo: launchable '$launchable' is not in /usr/share/applications"
    stock_icon=$(tag icon | cut -d'|' -f1)
    [ -n "$stock_icon" ] && [ "$stock_icon" = "${entry_icon:-}" ] && [ -f "$work/root/usr/share/icons/hicolor/scalable/apps/$stock_icon.svg" ] \
        && pass "metainfo: the desktop entry's icon, installed in hicolor" || fail "metainfo: icon '$stock_icon'"
    # AppStream 1.0 (Debian 13) rejects a metainfo without a home page;
    # AppStream 0.16 (Debian 12) does not ask for one.
    homepage=$(tag "url[@type='homepage']" | cut -d'|' -f1)
    [[ $homepage =~ ^https?://[^/]+ ]] && pass "metainfo: a home page ($homepage)" || fail "metainfo: no home page URL ('$homepage')"
    screenshot=$(tag screenshots/screenshot/image | cut -d'|' -f1)
    [ "${screenshot##*/}" = window.png ] && [ -f "$work/root/usr/share/doc/varnelo-qa/docs/window.png" ] \
        && pass "metainfo: the screenshot is the window.png that the package ships ($screenshot)" \
        || fail "metainfo: screenshot '$screenshot', or no docs/window.png in the package"
else
    fail "no metainfo at /usr/share/metainfo/invalid.varnelo.VarneloQA.metainfo.xml"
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
# The installed README: every link and image it names, in the package.
readme=$work/root/usr/share/doc/varnelo-qa/README.md
if [ -f "$readme" ]; then
    missing=() links=0
    while read -r target; do
        path=${target%%#*}
        case $path in "" | *:*) continue ;; esac
        links=$((links + 1))
        [ -e "$(dirname "$readme")/$path" ] || missing+=("$target")
    done < <(grep -oE '\]\([^)]+\)' "$readme" | sed -E 's/^\]\((.*)\)$/\1/')
    [ $links -gt 0 ] || fail "the installed README links to no file at all (not even its picture)"
    [ ${#missing[@]} = 0 ] && pass "all $links links of the installed README lead to files of the package" \
        || fail "the installed README links to what the package does not ship: ${missing[*]}"
else
    fail "no README at /usr/share/doc/varnelo-qa/README.md"
fi
zcat "$work/root/usr/share/doc/varnelo-qa/changelog.gz" 2>/dev/null | head -n 1 | grep -q '^varnelo-qa (1\.0\.0) ' \
    && pass "the changelog is Debian's, for 1.0.0" || fail "the changelog does not start with varnelo-qa (1.0.0)"

finish "checks of the package's contents"
