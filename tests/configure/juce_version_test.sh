#!/usr/bin/env bash
# The configure step takes only the JUCE releases the tool was checked
# against, and refuses any other with a message naming those it knows. Each
# case is a JUCE package of that version, as find_package sees one (its
# version file; no modules), given to a fresh configure of the tool as
# JUCE_DIR: a known version passes the check (and the configure stops later,
# for want of JUCE's modules or functions), any other is refused by the check
# itself.
# Usage: juce_version_test.sh SOURCE_DIR
set -u
source_dir=$1
here=$(dirname "${BASH_SOURCE[0]}")
# pass, fail, finish
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The versions and whether the check lets each through.
cases=(
    "7.0.4 refused"
    "7.0.5 known"
    "8.0.0 refused"
    "8.0.6 known"
    "8.0.7 refused"
    "9.0.0 refused"
)

for case in "${cases[@]}"; do
    read -r version expected <<<"$case"
    package=$work/JUCE-$version
    mkdir -p "$package"
    : >"$package/JUCEConfig.cmake"
    cat >"$package/JUCEConfigVersion.cmake" <<VERSION
set (PACKAGE_VERSION $version)
set (PACKAGE_VERSION_COMPATIBLE TRUE)
set (PACKAGE_VERSION_EXACT TRUE)
VERSION
    cmake -S "$source_dir" -B "$work/build-$version" -DJUCE_DIR="$package" -DVARNELO_BUILD_TESTS=OFF \
        >"$work/configure-$version.log" 2>&1
    status=$?
    log=$(cat "$work/configure-$version.log")
    refusal=$(grep -A3 "is built and tested with JUCE" <<<"$log" | tr -s ' \n' ' ')
    if [ "$expected" = refused ]; then
        if [ "$status" != 0 ] && grep -q "7.0.5 and 8.0.6 only; found JUCE $version" <<<"$refusal"; then
            pass "JUCE $version is refused, naming the known versions: $refusal"
        else
            fail "JUCE $version is not refused as it should be (configure exit $status):"
            tail -n 20 "$work/configure-$version.log"
        fi
    else
        if [ -z "$refusal" ] && grep -qE "Unknown CMake command \"juce_add_gui_app\"|its juce_audio_devices does not compile one" <<<"$log"; then
            pass "JUCE $version passes the version check"
        else
            fail "JUCE $version did not get past the version check (configure exit $status):"
            tail -n 20 "$work/configure-$version.log"
        fi
    fi
done

finish "JUCE version check"
