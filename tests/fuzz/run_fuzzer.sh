#!/usr/bin/env bash
# Runs the MIDI callback's fuzz target for a number of seconds, from the
# committed seeds and what earlier runs in the same folder found, and says how
# many inputs it tried. A crash, a sanitizer report or a panel that shows what
# its messages do not say fails the run; the input that did it is kept in the
# folder (crash-*), and running the fuzz target on that file alone replays it.
# Usage: run_fuzzer.sh FUZZ_TARGET SECONDS FOLDER
set -u

fuzzer=$1
seconds=$2
work=$3
seeds=$(cd "$(dirname "$0")" && pwd)/corpus

mkdir -p "$work/corpus"
log=$work/fuzz.log

# The fuzz target needs no display. Without DISPLAY, JUCE would attach to
# whatever server runs at :0, and that server's end would end the run; a
# display name that names no server keeps it off every one.
export DISPLAY=:none

# A sanitizer report ends the run at once.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# New inputs go to the first folder; the seeds are only read.
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "$seeds" >"$log" 2>&1
status=$?

tried=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "fuzzed the MIDI callback for $seconds s: ${tried:-?} inputs tried, $(find "$work/corpus" -type f | wc -l) in the corpus, exit status $status"

if [ $status -ne 0 ]; then
    echo "the fuzz target failed; the end of its log ($log):"
    tail -n 60 "$log"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null
fi

exit $status
