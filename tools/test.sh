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

# Each stage is a workflow of CMakePresets.json: configure, build, test.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The minimal Debian 13 tree that the package is installed into at the end is
# made now, beside the builds (debootstrap mostly waits for Debian's mirror),
# where it is not kept from an earlier run already. Its check makes it
# itself, and reports, should this have failed.
# So are the Windows executable's image libraries (libpng and libjpeg from
# Debian's sources, cross-built; tools/windows/build-image-libs.sh keeps them
# until their recipe changes): the cross build waits for them.
mkdir -p build
background=()
if [ "$(id -u)" = 0 ]; then
    bash tests/package/deb_debian13_test.sh --make-tree >build/debian-tree.log 2>&1 &
    background+=($!)
fi
nice tools/windows/build-image-libs.sh build/windows >build/image-libs.log 2>&1 &
image_libs=$!
background+=("$image_libs")
trap 'kill "${background[@]}" 2>/dev/null || true' EXIT

cmake --workflow --preset debug

# The MIDI callback thread, the watch thread and the message thread must be
# free of data races. A race report ends the process that finds it with a
# failure. Under the sanitizer the tool receives more slowly, so bursts are
# sent at a lower rate (the sequencer drops what a slow receiver has no room for),
# and so are the floods that the app is closed and restarted under.
# The re-plug soak and the teardown through the sequencer run in the other two
# builds only: under this sanitizer they take far too long in the VM, and their
# memory checks are made there.
cmake --workflow --preset tsan

# No memory error, leak or undefined behaviour anywhere, and no input that the
# fuzzer makes of the MIDI callback's bytes crashes the panel or changes what
# it should not: one clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, instrumented for libFuzzer, runs every test
# again and the fuzz target for 60 s. A report ends the process that finds it
# with a failure. The benchmark is neither built nor run here
# (VARNELO_BENCHMARK_SMOKE=OFF; tests/CMakeLists.txt says why): the debug and
# ThreadSanitizer stages run its smoke run.
cmake --workflow --preset asan

# The Windows x64 executable, cross-built with MinGW-w64 (in build/windows),
# read back and run under Wine, and its installer and portable zip made with
# cpack and checked (the installer installed, run and uninstalled under
# Wine); the debug build's virtual controller and Linux app serve its check
# with the controller.
wait "$image_libs" || {
    echo "The Windows image libraries did not build:"
    cat build/image-libs.log
    exit 1
}
tools/windows/cross-build.sh
ctest --preset windows

# The Debian package, made by cpack from the release build that tools/run.sh
# and tools/package.sh use, unpacked and checked (contents, libraries,
# desktop entry, lintian) and its executable run in a window; then installed
# with apt into a minimal Debian 13 tree (kept in the user's cache once
# made), run there and removed.
cmake --workflow --preset package
