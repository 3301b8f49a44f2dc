#!/usr/bin/env bash
# Builds Varnelo-QA with its tests (debug, warnings as errors) and runs every
# test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DVARNELO_BUILD_TESTS=ON -DVARNELO_WARNINGS_AS_ERRORS=ON
cmake --build build/debug --parallel "$(nproc)"

ctest --test-dir build/debug --output-on-failure
