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

# Debian's MinGW has no libpng or libjpeg; they are built first, once.
tools/windows/build-image-libs.sh "$build"

# JUCE 7.0.5 from Debian's package: the host's where it is that version,
# else Debian 12's, unpacked into a cache (JUCE 8 refuses MinGW).
juce_dir=$(tools/windows/mingw-juce.sh)

# The rest is the "windows" preset of CMakePresets.json: that JUCE package,
# found as the host's (its modules are compiled for Windows, and its
# juceaide, a host program, runs here, so none is built), and the programs of
# the host build that the check under Wine uses, build/debug's unless
# VARNELO_HOST_BUILD names another.
host_options=(-DJUCE_DIR="$juce_dir")
if [ -n "${VARNELO_HOST_BUILD:-}" ]; then
    host_build=$(realpath -m "$VARNELO_HOST_BUILD")
    host_options+=(-DVARNELO_HOST_VIRTUAL_CONTROLLER="$host_build/tools/virtual-controller/varnelo-virtual-controller"
        -DVARNELO_HOST_APP="$host_build/VarneloQA_artefacts/${VARNELO_HOST_CONFIG:-Debug}/Varnelo-QA")
fi

cmake --preset windows "${host_options[@]}"
nice cmake --build --preset windows --parallel "$(nproc)"

echo "Built $build/VarneloQA_artefacts/Release/Varnelo-QA.exe"
