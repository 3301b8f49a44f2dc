#!/usr/bin/env bash
# Fuzzes the panel's MIDI callback for SECONDS (default 60): builds the
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer build in
# build/asan (clang), as tools/test.sh does, and runs its fuzz target from the
# committed seeds (tests/fuzz/corpus) and what earlier runs found
# (build/asan/fuzz/corpus), at low priority. Prints how many inputs it tried;
# a failing input is kept as build/asan/fuzz/crash-*. Installs what is missing first.
# Usage: tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

seconds=${1:-60}

cmake --preset asan
cmake --build --preset asan --target VarneloMidiFuzzer --parallel "$(nproc)"

exec nice bash tests/fuzz/run_fuzzer.sh build/asan/tests/VarneloMidiFuzzer "$seconds" build/asan/fuzz
