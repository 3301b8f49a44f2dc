#!/usr/bin/env bash
# Builds Varnelo-QA (release) and starts it. Installs what is missing first.
# Of CMake's output it shows what is news: its progress lines (the configure's
# "-- " lines and preset variables, the build's "[ 42%] ..." lines) go only
# to build/run.log, so that a warning or an error, of the tool's code or of
# CMake, stands out; the last line is the tool's own.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build

mkdir -p build
log=build/run.log
: >"$log"

# Runs a cmake command, its output less its progress lines (all of it in $log).
cmake_quietly() {
    "$@" 2>&1 | tee -a "$log" | awk '
        /^\[ *[0-9]+%\] / || /^-- / || /^Preset CMake variables:$/ || /^  [A-Za-z_]+(:[A-Z]+)?=/ || /^$/ { next }
        /^Consolidate compiler generated dependencies/ || /^g?make(\[[0-9]+\])?: (Entering|Leaving)/ { next }
        { print; fflush() }'
}

echo "cmake: configuring the release build in build/release (all its output in $log)"
cmake_quietly cmake --preset release
# The virtual controller comes along, for trying the tool without the hardware.
echo "cmake: building Varnelo-QA and the virtual controller"
cmake_quietly cmake --build --preset release --target VarneloQA varnelo-virtual-controller --parallel "$(nproc)"

echo "Starting build/release/VarneloQA_artefacts/Release/Varnelo-QA"
exec build/release/VarneloQA_artefacts/Release/Varnelo-QA "$@"
