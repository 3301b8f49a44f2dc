#!/usr/bin/env bash
# Debian's own package checker on the package: no error, and no warning but
# those docs/testing.md names with their reasons (listed here).
# Usage: deb_lintian_test.sh varnelo-qa_1.0.0_amd64.deb
set -u

deb=$1
[ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }

# The warnings left, as lintian names them (see docs/testing.md, The Debian package).
known_warnings=()

output=$(lintian --no-tag-display-limit "$deb" 2>&1)
status=$?
echo "$output"
failures=0
errors=$(grep '^E: ' <<<"$output")
[ -z "$errors" ] && echo "ok: lintian reports no error" || { echo "FAIL: lintian reports errors"; failures=$((failures + 1)); }
while read -r line; do
    [ -z "$line" ] && continue
    tag=$(awk '{ print $3 }' <<<"$line")
    if printf '%s\n' "${known_warnings[@]}" | grep -qxF "$tag"; then
        echo "ok: known warning $tag"
    else
        echo "FAIL: a warning docs/testing.md does not name: $line"
        failures=$((failures + 1))
    fi
done <<<"$(grep '^W: ' <<<"$output")"
[ $status -le 2 ] || { echo "FAIL: lintian itself failed ($status)"; failures=$((failures + 1)); }
exit $((failures > 0))
