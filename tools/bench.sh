#!/usr/bin/env bash
# Builds the benchmark (release) and runs it; the table goes to the terminal
# and to bench/RESULTS.md. Installs what is missing first.
# Usage: tools/bench.sh [--tiny]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARNELO_BUILD_TESTS=OFF
cmake --build build/release --target VarneloBenchmark --parallel "$(nproc)"

exec build/release/bench/VarneloBenchmark "$@"
