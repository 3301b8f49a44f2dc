#!/usr/bin/env bash
# Debian's own package checker on the package: no error, no warning but
# those docs/testing.md names with their reasons (listed here), and none of
# its hardening notes (informational tags, shown here): the executable is
# built with Debian's hardening flags, fortified functions and bind-now
# among them. The same two are read from the executable itself too.
# Usage: deb_lintian_test.sh varnelo-qa_1.0.0_amd64.deb
set -u

deb=$1

# pass, fail, finish
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

[ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }

# The warnings left, as lintian names them (see docs/testing.md, The Debian package).
known_warnings=()

output=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1)
status=$?
echo "$output"
errors=$(grep '^E: ' <<<"$output")
[ -z "$errors" ] && pass "lintian reports no error" || fail "lintian reports errors"
while read -r line; do
    [ -z "$line" ] && continue
    tag=$(awk '{ print $3 }' <<<"$line")
    if printf '%s\n' "${known_warnings[@]}" | grep -qxF "$tag"; then
        pass "known warning $tag"
    else
        fail "a warning docs/testing.md does not name: $line"
    fi
done <<<"$(grep '^W: ' <<<"$output")"
hardening=$(grep -E '^[EWIPX]: [^ ]+: hardening-' <<<"$output")
[ -z "$hardening" ] && pass "lintian has no hardening note" || fail "lintian's hardening notes: $hardening"
[ $status -le 2 ] || fail "lintian itself failed ($status)"

# What lintian's two hardening checks look for, read from the executable:
# the dynamic section's BIND_NOW (-z now: every symbol bound at load time,
# so the relocations can be read-only after it) and the fortified variants
# of the C library's functions that _FORTIFY_SOURCE puts in (__memcpy_chk
# and the like).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb cannot unpack $deb"
exe=$work/root/usr/bin/Varnelo-QA
if [ -f "$exe" ]; then
    readelf -d "$exe" | grep -qE '\(FLAGS\).*BIND_NOW|\(BIND_NOW\)' && pass "the executable is linked with -z now (BIND_NOW)" \
        || fail "the executable has no BIND_NOW: not linked with -z now"
    fortified=$(readelf --dyn-syms -W "$exe" | grep -oE '\b__[a-z0-9_]+_chk\b' | sort -u | tr '\n' ' ')
    [ -n "$fortified" ] && pass "the executable calls fortified functions: $fortified" \
        || fail "the executable calls no fortified function: not built with _FORTIFY_SOURCE"
else
    fail "no executable at /usr/bin/Varnelo-QA"
fi
finish "lintian checks"
