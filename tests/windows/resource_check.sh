#!/usr/bin/env bash
# Compares what tools/pe-report.py reads from a Windows executable (imports
# aside) with an expected report, line by line, and fails on any difference.
# With --expect-difference the check is turned round, to show that it catches
# a wrong value: then the executable must differ from the expected report, in
# (at least) each of the given lines of the difference ("-line" for a line that
# is missing, "+line" for one that should not be there). --patch first changes
# one field in place in a copy of the executable.
# Usage: resource_check.sh REPORT EXE EXPECTED [--patch console-subsystem|file-version]
#                          [--expect-difference LINE]...
set -u

report=$1 exe=$2 expected=$3
shift 3
patch=
wanted=()
while [ $# -gt 0 ]; do
    case $1 in
    --patch) patch=$2; shift 2 ;;
    --expect-difference) wanted+=("$2"); shift 2 ;;
    *) echo "unknown argument: $1"; exit 2 ;;
    esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the little-endian 32-bit value $2 at offset $1 of the copy.
poke32() {
    printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8 & 255)) $(($2 >> 16 & 255)) $(($2 >> 24 & 255)))" |
        dd of="$work/subject.exe" bs=1 seek="$1" conv=notrunc status=none
}
peek32() { od -An -tu4 -j "$1" -N4 "$work/subject.exe" | tr -d ' '; }

cp "$exe" "$work/subject.exe"
case $patch in
"") ;;
console-subsystem)
    # IMAGE_OPTIONAL_HEADER.Subsystem (16 bits, with the 16-bit DLL
    # characteristics after it): e_lfanew + signature + file header + 68.
    at=$(($(peek32 60) + 4 + 20 + 68))
    poke32 "$at" $((($(peek32 "$at") & 0xffff0000) | 3))
    ;;
file-version)
    # The VS_VERSIONINFO key in UTF-16, its terminator and padding, then
    # VS_FIXEDFILEINFO with its signature, 0xFEEF04BD; the low half of the
    # file version is the fourth field of VS_FIXEDFILEINFO.
    key='V\x00S\x00_\x00V\x00E\x00R\x00S\x00I\x00O\x00N\x00_\x00I\x00N\x00F\x00O\x00\x00\x00\x00\x00'
    offsets=$(LC_ALL=C grep -obUaP "$key"'\xBD\x04\xEF\xFE' "$work/subject.exe" | cut -d: -f1)
    [ "$(wc -w <<<"$offsets")" = 1 ] || { echo "FAIL: the fixed version information is not found exactly once"; exit 1; }
    poke32 $((offsets + 34 + 12)) 1
    ;;
*) echo "unknown patch: $patch"; exit 2 ;;
esac

if ! "$report" "$work/subject.exe" >"$work/report"; then
    echo "FAIL: $report could not read $exe"
    exit 1
fi

grep -v '^import ' "$work/report" >"$work/actual"
grep -v '^#' "$expected" >"$work/expected"
diff -u "$work/expected" "$work/actual" >"$work/difference"
# The changed lines alone, without diff's headers.
tail -n +3 "$work/difference" | grep '^[-+]' >"$work/changes"

if [ ${#wanted[@]} -eq 0 ]; then
    if [ -s "$work/changes" ]; then
        echo "FAIL: $exe differs from $expected:"
        cat "$work/difference"
        exit 1
    fi
    echo "ok: every field of $exe is as expected ($(wc -l <"$work/expected") fields)"
    exit 0
fi

failures=0
for line in "${wanted[@]}"; do
    if grep -qxF -- "$line" "$work/changes"; then
        echo "ok: the check reports $line"
    else
        echo "FAIL: the check does not report $line"
        failures=$((failures + 1))
    fi
done
[ $failures = 0 ] || { echo "The differences it found:"; cat "$work/changes"; }
exit $((failures > 0))
