#!/usr/bin/env bash
# Builds Varnelo-QA with its tests (debug, warnings as errors) and runs every
# test; then builds and runs them all once more under ThreadSanitizer, and
# once more under AddressSanitizer and UndefinedBehaviorSanitizer (with
# clang), where the MIDI callback is also fuzzed for a minute; then
# cross-builds the Windows executable and checks it (its resources, the
# executable under Wine, and its installer and zip); then the Debian package
# of the release build is made and checked; last, as root, the tool and its
# tests are built once more on Debian 13 with its JUCE 8.0.6 and on Debian
# testing with its JUCE 9, each in a tree of that Debian, and the unit,
# window and end-to-end tests run there. Where this machine's Debian has no
# Wine, the Windows checks run under the Debian 13 tree's. The tests that
# need an ALSA sequencer boot one in a small VM where the machine has none. Within a
# stage, tests run side by side where their shares of two cores leave room
# (cmake/TestCpuShares.cmake). With six cores or more, every stage is built
# first and their tests then run in lanes side by side. Installs what is
# missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

# Each stage is a workflow of CMakePresets.json: configure, build, test.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The tests that need a display start an Xvfb of their own and name it; every
# other test runs with none. With DISPLAY unset JUCE goes to :0, where another
# lane's Xvfb (or the desktop) may be, and loses its connection when that one
# ends.
export DISPLAY=:none

# The minimal Debian 13 tree that the package is installed into at the end is
# made now, beside the builds (debootstrap mostly waits for Debian's mirror),
# where it is not kept from an earlier run already. Its check makes it
# itself, and reports, should this have failed.
# So are the Windows executable's image libraries (libpng and libjpeg from
# Debian's sources, cross-built; tools/windows/build-image-libs.sh keeps them
# until their recipe changes): the cross build waits for them.
mkdir -p build
background=()
# The Debian testing tree of its stage is made after it, the same way.
if [ "$(id -u)" = 0 ]; then
    {
        bash tests/package/deb_debian13_test.sh --make-tree
        tools/debian-tree/debian_stage.sh debian-testing tree
    } >build/debian-tree.log 2>&1 &
    background+=($!)
fi
# Their status goes to a file, so that a build started in a subshell can
# wait for them too.
rm -f build/image-libs.status
{
    status=0
    nice tools/windows/build-image-libs.sh build/windows >build/image-libs.log 2>&1 || status=$?
    echo "$status" >build/image-libs.status
} &
image_libs=$!
background+=("$image_libs")
trap 'kill "${background[@]}" 2>/dev/null || true' EXIT

# wait_for_status FILE PID: waits until FILE holds the exit status of the
# job PID in the background; returns that status (1 if the job ended
# without one).
wait_for_status() {
    until [ -s "$1" ] || ! kill -0 "$2" 2>/dev/null; do sleep 2; done
    [ -s "$1" ] || return 1
    return "$(cat "$1")"
}

# The stages, in the order they run one after another.
#
# Debug: every test, warnings as errors.
#
# ThreadSanitizer: the MIDI callback thread, the watch thread and the message thread must be
# free of data races. A race report ends the process that finds it with a
# failure. Under the sanitizer the tool receives more slowly, so bursts are
# sent at a lower rate (the sequencer drops what a slow receiver has no room for),
# and so are the floods that the app is closed and restarted under.
# The re-plug soak and the teardown through the sequencer run in the other two
# builds only: under this sanitizer they take far too long in the VM, and their
# memory checks are made there.

# AddressSanitizer: no memory error, leak or undefined behaviour anywhere, and no input that the
# fuzzer makes of the MIDI callback's bytes crashes the panel or changes what
# it should not: one clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer, instrumented for libFuzzer, runs every test
# again and the fuzz target for 60 s. A report ends the process that finds it
# with a failure. The benchmark is neither built nor run here
# (VARNELO_BENCHMARK_SMOKE=OFF; tests/CMakeLists.txt says why): the debug and
# ThreadSanitizer stages run its smoke run.

# Windows: the x64 executable, cross-built with MinGW-w64 (in build/windows),
# read back and run under Wine, and its installer and portable zip made with
# cpack and checked (the installer installed, run and uninstalled under
# Wine); the debug build's virtual controller and Linux app serve its check
# with the controller.

# Package: the Debian package, made by cpack from the release build that tools/run.sh
# and tools/package.sh use, unpacked and checked (contents, libraries,
# desktop entry, lintian) and its executable run in a window; then installed
# with apt into a minimal Debian 13 tree (kept in the user's cache once
# made), run there and removed.

# Debian 13 and Debian testing (as root only; skipped otherwise): the tool
# and its tests built in that same Debian 13 tree with its own JUCE 8.0.6,
# GCC and CMake, and in a Debian testing tree with its JUCE 9 (debug,
# warnings as errors), and the unit, window and end-to-end tests run there
# (tools/debian-tree/debian_stage.sh); everything before them runs on this
# machine's Debian (12, with JUCE 7.0.5, where the test command is kept
# within its time).
debian_stages=()
[ "$(id -u)" = 0 ] && debian_stages=(debian13 debian-testing)

# Where this machine's Debian has no Wine (tools/install-deps.sh installs it
# where it has), the Windows checks run under the Wine of the Debian 13 tree
# (as root). The check with the controller then runs the Debian 13 stage's
# Linux programs, which run in that tree, so the Windows build comes after
# that stage's build.
wine_tree=no
if ! command -v wine >/dev/null && [ "$(id -u)" = 0 ]; then
    wine_tree=yes
    echo "This Debian has no Wine: the Windows checks run under the Wine of the Debian 13 tree (tools/debian-tree/debian_stage.sh debian13 windows)"
fi

build_windows() {
    wait_for_status build/image-libs.status "$image_libs" || {
        echo "The Windows image libraries did not build:"
        cat build/image-libs.log
        return 1
    }
    if [ $wine_tree = yes ]; then
        VARNELO_HOST_BUILD=build/debian13 tools/windows/cross-build.sh
    else
        tools/windows/cross-build.sh
    fi
}

# Runs the tests of one stage: ctest with its preset, or its own script.
test_stage() {
    case $1 in
    debian13 | debian-testing) tools/debian-tree/debian_stage.sh "$1" test ;;
    windows) if [ $wine_tree = yes ]; then tools/debian-tree/debian_stage.sh debian13 windows; else ctest --preset windows; fi ;;
    *) ctest --preset "$1" ;;
    esac
}

if [ "$(nproc)" -lt 6 ]; then
    # One stage's tests after another (within each, tests side by side where
    # their shares of the two cores leave room). The debug build comes first, with all
    # the cores; each later stage is built while the tests before it run, in
    # the idle scheduling class (chrt --idle): the end-to-end tests wait on
    # paced messages and re-plugs more than they compute (10 to 50 % of two
    # cores idle), and a build of that class runs only on what they leave,
    # so that their timing stays theirs. Each of those builds' output goes to
    # build/build-NAME.log, shown when its tests are next.
    cmake --preset debug
    cmake --build --preset debug
    later=(tsan asan windows package "${debian_stages[@]}")
    # The Windows build after the Debian 13 stage's, whose programs its
    # check with the controller runs under the tree's Wine.
    [ $wine_tree = yes ] && later=(tsan asan package debian13 windows debian-testing)
    rm -f build/build-*.status
    (
        chrt --idle -p 0 "$BASHPID" >/dev/null
        for preset in "${later[@]}"; do
            status=0
            if [ "$preset" = windows ]; then
                build_windows
            elif [ "$preset" = debian13 ] || [ "$preset" = debian-testing ]; then
                # In the tree made in the background above: the cache's
                # lock holds it until that is done.
                tools/debian-tree/debian_stage.sh "$preset" build
            else
                cmake --preset "$preset" && cmake --build --preset "$preset"
            fi >"build/build-$preset.log" 2>&1 || status=$?
            echo "$status" >"build/build-$preset.status"
        done
    ) &
    builder=$!
    background+=("$builder")
    ctest --preset debug
    for preset in "${later[@]}"; do
        wait_for_status "build/build-$preset.status" "$builder" || {
            cat "build/build-$preset.log"
            echo "The $preset build failed (its output is above, and in build/build-$preset.log)"
            exit 1
        }
        cat "build/build-$preset.log"
        test_stage "$preset"
    done
    exit 0
fi

# With six cores or more, every stage is built first, one after another with
# all the cores, and then the stages' tests run in lanes side by side, three
# on six or seven cores and four on eight or more, and as root one more, of
# the two Debian stages (each lane's tests take 6 to 7 minutes on 8 cores;
# the package's, half a minute): each sequencer
# test and the Wine check with the controller boot VMs of their own (two
# emulated CPUs each), and every Xvfb takes a display number that no other
# holds, so no lane sees another's. Fewer cores would leave the lanes' VMs
# too few to keep their timing. Where this machine has a sequencer of its
# own, the tests boot their VMs all the same: the lanes' controllers would
# meet in it.
export VARNELO_VM_FORCE=1
for preset in debug tsan asan package; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
done
[ $wine_tree = yes ] || build_windows
for preset in "${debian_stages[@]}"; do
    tools/debian-tree/debian_stage.sh "$preset" build
done
[ $wine_tree = no ] || build_windows

# Runs the test presets named, one after another, stopping at the first that
# fails; the output goes to build/lane-NAME.log, shown whole when the lane
# ends.
lane() {
    local name=$1
    shift
    local preset
    for preset in "$@"; do
        echo "=== ctest --preset $preset"
        test_stage "$preset" || return 1
    done >"build/lane-$name.log" 2>&1
}

declare -A lane_of_pid lane_start
start_lane() {
    local name=$1
    shift
    lane "$name" "$@" &
    lane_of_pid[$!]=$name
    background+=("$!")
    lane_start[$name]=$SECONDS
    echo "lane $name started: $*"
}
start_lane debug-package debug package
start_lane tsan tsan
# The two Debian stages in one lane, one after the other: each stage's
# tests take half a lane's time, and a lane of their own each would boot
# more VMs side by side than the cores keep to their timing.
[ ${#debian_stages[@]} -gt 0 ] && start_lane debian "${debian_stages[@]}"
if [ "$(nproc)" -ge 8 ]; then
    start_lane asan asan
    start_lane windows windows
else
    start_lane asan-windows asan windows
fi

failed=()
while [ "${#lane_of_pid[@]}" -gt 0 ]; do
    status=0
    wait -n -p done_pid "${!lane_of_pid[@]}" || status=$?
    name=${lane_of_pid[$done_pid]}
    unset "lane_of_pid[$done_pid]"
    echo "=============================== lane $name: $([ "$status" = 0 ] && echo passed || echo FAILED)" \
        "in $(((SECONDS - lane_start[$name]) / 60)) min $(((SECONDS - lane_start[$name]) % 60)) s"
    cat "build/lane-$name.log"
    [ "$status" = 0 ] || failed+=("$name")
done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "Failed lanes: ${failed[*]} (their output is above, and in build/lane-NAME.log)"
    exit 1
fi
