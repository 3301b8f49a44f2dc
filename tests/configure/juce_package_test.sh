#!/usr/bin/env bash
# The configure step takes JUCE from a Debian package only, and stops at once,
# saying what to do, where it cannot build with the one it finds:
#   - with no JUCE package found on this Linux host, it fails naming
#     Debian's juce-modules-source, and does not turn to FetchContent (whose
#     JUCE is here a local stand-in that says when it is taken, so that the
#     fault, were it back, could not reach out);
#   - for the MinGW cross build, a JUCE package of version 8 (a fixture that
#     only names its version, as Debian 13's 8.0.6 would) is refused before
#     any module is compiled, naming Debian 12's JUCE 7.0.5.
# Usage: juce_package_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source "$(dirname "$0")/../support/test_lib.sh"

source_dir=${1:?Usage: $0 SOURCE_DIR WORK_DIR}
work=${2:?Usage: $0 SOURCE_DIR WORK_DIR}
rm -rf "$work" && mkdir -p "$work"

# What FetchContent would give for JUCE: a folder that only says it was taken.
stand_in=$work/fetch-stand-in
mkdir -p "$stand_in"
echo 'message (WARNING "JUCE taken through FetchContent")' >"$stand_in/CMakeLists.txt"

# configure NAME CMAKE_ARGS...: configures the project into $work/NAME; its
# output is in $work/NAME.log and its status in $configured.
configure() {
    local name=$1
    shift
    cmake -S "$source_dir" -B "$work/$name" -DVARNELO_BUILD_TESTS=OFF -DFETCHCONTENT_SOURCE_DIR_JUCE="$stand_in" "$@" \
        >"$work/$name.log" 2>&1
    configured=$?
}

# expect_refusal NAME MESSAGE: the configure of NAME failed with MESSAGE
# (CMake wraps it: it is matched with its line breaks as spaces).
expect_refusal() {
    local name=$1 message=$2
    if [ "$configured" != 0 ] && tr -s ' \n' '  ' <"$work/$name.log" | grep -qF "$message"; then
        pass "$name: refused with \"$message\""
    else
        fail "$name: configure status $configured, without \"$message\"; its output ends:"
        tail -n 15 "$work/$name.log" | sed 's/^/    /'
    fi
}

configure no-package -DCMAKE_DISABLE_FIND_PACKAGE_JUCE=ON
expect_refusal no-package "install Debian's juce-modules-source"
if grep -q "JUCE taken through FetchContent" "$work/no-package.log"; then
    fail "no-package: the configure turned to FetchContent for JUCE"
else
    pass "no-package: FetchContent not asked for JUCE"
fi

fixture=$work/juce8/JUCE-8.0.6
mkdir -p "$fixture"
echo '# The version file alone: the configure must stop before it needs more.' >"$fixture/JUCEConfig.cmake"
cat >"$fixture/JUCEConfigVersion.cmake" <<'VERSION'
set (PACKAGE_VERSION 8.0.6)
set (PACKAGE_VERSION_COMPATIBLE TRUE)
VERSION
configure mingw-juce8 -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DJUCE_DIR="$fixture"
expect_refusal mingw-juce8 "takes JUCE 7.0.5 from Debian 12's juce-modules-source"

finish "JUCE package checks"
