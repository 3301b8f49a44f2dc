#!/usr/bin/env bash
# Builds the benchmark (release), with the app, the virtual controller and
# the frame-noting shim it runs, and runs it; the table goes to the terminal
# and to bench/RESULTS.md. It starts its own Xvfb, and boots the VM for the
# sequencer and USB figures where the machine has no /dev/snd/seq. A full
# run takes about an hour on a loaded 2-core machine (some 45 minutes of it
# the sequencer and USB figures on the VM's emulated CPU), --tiny a minute
# or two. Installs what is missing first.
# Usage: tools/bench.sh [--tiny]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh bench

cmake --preset release
cmake --build --preset release --target VarneloBenchmark --parallel "$(nproc)"

exec build/release/bench/VarneloBenchmark "$@"
