#!/usr/bin/env bash
# Cross-builds Varnelo-QA for Windows x64 with Debian's MinGW-w64, from the
# same CMakeLists and Debian's JUCE modules, into build/windows:
#   build/windows/VarneloQA_artefacts/Release/Varnelo-QA.exe
# and, beside it, what the checks under tests/windows need (run them with
# "ctest --test-dir build/windows"). Installs what is missing first.
# The check of the executable with its controller under Wine uses two
# programs of a host build, by default build/debug's (tools/test.sh builds
# it first); VARNELO_HOST_BUILD names another host build tree, and
# VARNELO_HOST_CONFIG its build type's folder (default Debug).
# Usage: tools/windows/cross-build.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

tools/install-deps.sh windows

build=build/windows
jobs=$(nproc)

# Debian's MinGW has no libpng or libjpeg; they are built first, once.
tools/windows/build-image-libs.sh "$build"

# Debian's JUCE package, found as the host's: its modules are compiled for
# Windows, and its juceaide (a host program) runs here, so none is built.
juce_dir=$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)")

# The host build whose virtual controller and Linux app the check under Wine uses.
host_build=$(realpath -m "${VARNELO_HOST_BUILD:-build/debug}")

cmake -S . -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PWD/$build/image-libs" \
    -DJUCE_DIR="$juce_dir" \
    -DVARNELO_BUILD_TESTS=ON \
    -DVARNELO_WARNINGS_AS_ERRORS=ON \
    -DVARNELO_HOST_VIRTUAL_CONTROLLER="$host_build/tools/virtual-controller/varnelo-virtual-controller" \
    -DVARNELO_HOST_APP="$host_build/VarneloQA_artefacts/${VARNELO_HOST_CONFIG:-Debug}/Varnelo-QA"
nice cmake --build "$build" --parallel "$jobs"

echo "Built $build/VarneloQA_artefacts/Release/Varnelo-QA.exe"
