#!/usr/bin/env bash
# Builds Varnelo-QA (release) and starts it. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build

cmake --preset release
# The virtual controller comes along, for trying the tool without the hardware.
cmake --build --preset release --target VarneloQA varnelo-virtual-controller --parallel "$(nproc)"

exec build/release/VarneloQA_artefacts/Release/Varnelo-QA "$@"
