#!/usr/bin/env bash
# The re-plug soak at length: CYCLES (default 1000) times the virtual
# controller is plugged in, sends 20 messages and is unplugged, through a
# real ALSA sequencer (in a VM where the machine has none). Every message sent
# while the tool has the controller wired must arrive once; resident memory
# may grow by 1 MB at most, descriptors not at all, after a warm-up of a few
# cycles. Builds the debug build (build/debug) as tools/test.sh does; with
# BUILD=asan it runs in the sanitizer build instead, where the allocator's
# count of memory in use stands in for resident memory. Installs what is
# missing first.
# Usage: tools/soak.sh [CYCLES]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

cycles=${1:-1000}
build=${BUILD:-debug}

cmake --preset "$build"
cmake --build --preset "$build" --target VarneloEndToEndTests --parallel "$(nproc)"

VARNELO_SOAK_CYCLES=$cycles VARNELO_VM_TIMEOUT=$((600 + cycles * 5)) \
    exec tools/vm/run-in-vm.sh "build/$build/tests/VarneloEndToEndTests" --gtest_filter='Soak.*'
