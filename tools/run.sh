#!/usr/bin/env bash
# Builds Varnelo-QA (release) and starts it. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARNELO_BUILD_TESTS=OFF
# The virtual controller comes along, for trying the tool without the hardware.
cmake --build build/release --target VarneloQA varnelo-virtual-controller --parallel "$(nproc)"

exec build/release/VarneloQA_artefacts/Release/Varnelo-QA "$@"
