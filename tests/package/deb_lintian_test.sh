#!/usr/bin/env bash
# Debian's own package checker on the package: no error, and no warning but
# those docs/testing.md names with their reasons (listed here).
# Usage: deb_lintian_test.sh varnelo-qa_1.0.0_amd64.deb
set -u

deb=$1

# pass, fail, finish
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

[ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }

# The warnings left, as lintian names them (see docs/testing.md, The Debian package).
known_warnings=()

output=$(lintian --no-tag-display-limit "$deb" 2>&1)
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
[ $status -le 2 ] || fail "lintian itself failed ($status)"
finish "lintian checks"
