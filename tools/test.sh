#!/usr/bin/env bash
# Builds Varnelo-QA with its tests (debug, warnings as errors) and runs every
# test; then builds and runs them all once more under ThreadSanitizer, and
# once more under AddressSanitizer and UndefinedBehaviorSanitizer (with
# clang), where the MIDI callback is also fuzzed for a minute; then
# cross-builds the Windows executable and checks it (its resources, the
# executable under Wine, and its installer and zip); last, the Debian package
# of the release build is made and checked. The tests that need an ALSA sequencer boot one in a
# small VM where the machine has none. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

jobs=$(nproc)

cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DVARNELO_BUILD_TESTS=ON -DVARNELO_WARNINGS_AS_ERRORS=ON
cmake --build build/debug --parallel "$jobs"
ctest --test-dir build/debug --output-on-failure

# The MIDI callback thread, the watch thread and the message thread must be
# free of data races. A race report ends the process that finds it with a
# failure. Under the sanitizer the tool receives more slowly, so bursts are
# sent at a lower rate (the sequencer drops what a slow receiver has no room for),
# and so are the floods that the app is closed and restarted under.
# The re-plug soak and the teardown through the sequencer run in the other two
# builds only: under this sanitizer they take far too long in the VM, and their
# memory checks are made there.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVARNELO_BUILD_TESTS=ON -DVARNELO_WARNINGS_AS_ERRORS=ON -DVARNELO_SANITIZE=thread
cmake --build build/tsan --parallel "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
VARNELO_BURST_RATE=500 VARNELO_FLOOD_RATE=500 \
    ctest --test-dir build/tsan --output-on-failure --exclude-regex '^(Formatting|ReplugSoak|FloodTeardown)$'

# No memory error, leak or undefined behaviour anywhere, and no input that the
# fuzzer makes of the MIDI callback's bytes crashes the panel or changes what
# it should not: one clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, instrumented for libFuzzer, runs every test
# again and the fuzz target for 60 s. A report ends the process that finds it
# with a failure. The benchmark's smoke run is left out here: it is a
# measuring harness, not the tool, and LeakSanitizer reports what the X and
# sequencer libraries it loads still hold at its exit (the debug and
# ThreadSanitizer stages run it).
CC=clang CXX=clang++ cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELO_BUILD_TESTS=ON -DVARNELO_WARNINGS_AS_ERRORS=ON -DVARNELO_SANITIZE=address,undefined -DVARNELO_FUZZ=ON
cmake --build build/asan --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
VARNELO_BURST_RATE=500 \
    ctest --test-dir build/asan --output-on-failure --exclude-regex '^(Formatting|BenchmarkSmoke)$'

# The Windows x64 executable, cross-built with MinGW-w64 (in build/windows),
# read back and run under Wine, and its installer and portable zip made with
# cpack and checked (the installer installed, run and uninstalled under
# Wine); the debug build's virtual controller and Linux app serve its check
# with the controller.
VARNELO_HOST_BUILD=build/debug tools/windows/cross-build.sh
ctest --test-dir build/windows --output-on-failure

# The Debian package, made by cpack from the release build that tools/run.sh
# and tools/package.sh use, unpacked and checked (contents, libraries,
# desktop entry, lintian) and its executable run in a window.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARNELO_BUILD_TESTS=OFF -DVARNELO_PACKAGE_TESTS=ON
cmake --build build/release --parallel "$jobs"
ctest --test-dir build/release --output-on-failure
