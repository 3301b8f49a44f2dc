#!/usr/bin/env bash
# The configure step takes every JUCE from the oldest the tool was tested
# with on, as long as what the tool uses inside JUCE is there: a release it
# was tested with passes quietly, a later one with a warning, and one that
# lacks any of those internals stops configure, naming what is missing; one
# older than the oldest is refused. Each case is a JUCE package of that
# version as find_package sees one (its version file, and a file that names
# its modules' folder), given to a fresh configure of the tool as JUCE_DIR,
# with a modules folder of the files the check reads: in JUCE 8's layout or
# in JUCE 7's, with one declaration taken out where a case says so, or the
# JUCE installed on this machine, under its own version. A case that passes
# the check stops later all the same, for want of JUCE's functions.
# Usage: juce_version_test.sh SOURCE_DIR
set -u
source_dir=$1
here=$(dirname "${BASH_SOURCE[0]}")
# pass, fail, finish
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The module files the check reads, as JUCE 8 and later and JUCE 7 have
# them: FILE followed by its lines, each file's block ending at a blank line.
modules_8='juce_events/native/juce_EventLoopInternal_linux.h
    static void invokeEventLoopCallbackForFd (int);

juce_events/messages/juce_MessageManager.cpp
namespace detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace detail

juce_gui_basics/juce_gui_basics.h
 #if JUCE_GUI_BASICS_INCLUDE_XHEADERS

juce_gui_basics/native/juce_XWindowSystem_linux.h
    struct ScopedXLock
    ::Display* getDisplay() const noexcept                            { return display; }
    JUCE_DECLARE_SINGLETON_INLINE (XWindowSystem, false)

juce_gui_basics/native/juce_XSymbols_linux.h
    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (XConnectionNumber, xConnectionNumber,
    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (XEventsQueued, xEventsQueued,
    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (XFlush, xFlush,
'
modules_7='juce_events/native/juce_linux_EventLoopInternal.h
    static void invokeEventLoopCallbackForFd (int);

juce_events/messages/juce_MessageManager.cpp
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

juce_gui_basics/juce_gui_basics.h
 #if JUCE_GUI_BASICS_INCLUDE_XHEADERS

juce_gui_basics/native/x11/juce_linux_XWindowSystem.h
    struct ScopedXLock
    ::Display* getDisplay() const noexcept                            { return display; }
    JUCE_DECLARE_SINGLETON (XWindowSystem, false)

juce_gui_basics/native/x11/juce_linux_X11_Symbols.h
    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (XConnectionNumber, xConnectionNumber,
    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (XEventsQueued, xEventsQueued,
    JUCE_GENERATE_FUNCTION_WITH_DEFAULT (XFlush, xFlush,
'

# write_modules FOLDER LAYOUT DROP: writes the layout's files into FOLDER,
# without the lines that hold DROP ("-": none).
write_modules() {
    local folder=$1 layout=$2 drop=$3 file='' line
    while IFS= read -r line; do
        if [ -z "$line" ]; then
            file=''
        elif [ -z "$file" ]; then
            file=$folder/$line
            mkdir -p "$(dirname "$file")"
            : >"$file"
        elif [ "$drop" = - ] || [[ $line != *"$drop"* ]]; then
            printf '%s\n' "$line" >>"$file"
        fi
    done <<<"$layout"
}

# The JUCE installed here, if any: its modules' folder and their version.
installed_modules=$(find /usr/lib/*/cmake -maxdepth 2 -path '*/JUCE-*/JUCEConfig.cmake' 2>/dev/null | head -n 1 |
    xargs -r sed -n 's/^set(JUCE_MODULES_DIR "\(.*\)" CACHE.*/\1/p')
installed_version=''
if [ -n "$installed_modules" ]; then
    installed_version=$(sed -nE 's/^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) +([0-9]+).*/\2/p' \
        "$installed_modules/juce_core/system/juce_StandardHeader.h" | paste -sd .)
fi

# VERSION | MODULES (8, 7 or installed) | DECLARATION TAKEN OUT | OUTCOME | WHAT THE MESSAGE NAMES
cases=(
    "7.0.4|7|-|refused|needs JUCE 7.0.5 or later"
    "7.0.5|7|-|tested|"
    "8.0.6|8|-|tested|"
    "9.0.2|8|-|tested|"
    "8.0.7|8|-|warned|"
    "9.1.0|8|-|warned|"
    "10.0.0|8|-|warned|"
    "10.0.0|8|invokeEventLoopCallbackForFd|stopped|the event loop's hand-over to a descriptor's handler (used by app/XEventCatchUp.cpp): not in juce_events/native/juce_EventLoopInternal_linux.h"
    "9.1.0|8|namespace detail|stopped|the message loop's single step (used by tests/support/MessageLoop.h)"
    "9.0.2|8|XFlush|stopped|XFlush among the X symbols (used by app/XImageFlush.cpp)"
    "8.1.0|8|getDisplay|stopped|the X window system's display"
    "9.1.0|7|-|stopped|not in juce_events/native/juce_EventLoopInternal_linux.h"
    "7.0.6|7|ScopedXLock|stopped|the X lock (used by app/XEventCatchUp.cpp, app/XImageFlush.cpp): not in juce_gui_basics/native/x11/juce_linux_XWindowSystem.h"
)
[ -n "$installed_version" ] && cases+=("$installed_version|installed|-|tested|")

# outcome_is OUTCOME: whether the configure just run ($status, $log,
# $past_check, $tested_line, $warning) ended as OUTCOME says, naming $named.
outcome_is() {
    case $1 in
    tested) [ $past_check = yes ] && [ $tested_line = yes ] && [ $warning = no ] ;;
    warned) [ $past_check = yes ] && [ $tested_line = no ] && [ $warning = yes ] ;;
    stopped)
        [ "$status" != 0 ] && [ $past_check = no ] &&
            grep -qF "JUCE $version (modules in $modules) lacks what Varnelo-QA uses inside JUCE:" <<<"$log" &&
            grep -qF "$named" <<<"$log" && grep -qF "tested with JUCE 7.0.5, 8.0.6, 9.0.2: install one of those" <<<"$log"
        ;;
    refused) [ "$status" != 0 ] && [ $past_check = no ] && grep -qF "$named" <<<"$log" ;;
    esac
}

number=0
for case in "${cases[@]}"; do
    number=$((number + 1))
    IFS='|' read -r version layout drop expected named <<<"$case"
    name="JUCE $version, modules of $layout$([ "$drop" = - ] || echo " without $drop")"
    package=$work/case-$number/JUCE-$version
    mkdir -p "$package"
    case $layout in
    8) write_modules "$package/modules" "$modules_8" "$drop" && modules=$package/modules ;;
    7) write_modules "$package/modules" "$modules_7" "$drop" && modules=$package/modules ;;
    installed) modules=$installed_modules ;;
    esac
    echo "set (JUCE_MODULES_DIR \"$modules\" CACHE INTERNAL \"\")" >"$package/JUCEConfig.cmake"
    cat >"$package/JUCEConfigVersion.cmake" <<VERSION
set (PACKAGE_VERSION $version)
set (PACKAGE_VERSION_COMPATIBLE TRUE)
set (PACKAGE_VERSION_EXACT TRUE)
VERSION
    log_file=$package.log
    cmake -S "$source_dir" -B "$package-build" -DJUCE_DIR="$package" -DVARNELO_BUILD_TESTS=OFF >"$log_file" 2>&1
    status=$?
    # CMake's messages, each on one line with its words single-spaced.
    log=$(tr -s ' \n' ' ' <"$log_file")
    past_check=no
    grep -qF "Unknown CMake command \"juce_add_gui_app\"" <<<"$log" && past_check=yes
    tested_line=no
    grep -q "JUCE $version: one of the releases Varnelo-QA is tested with (7.0.5, 8.0.6, 9.0.2)" <<<"$log" && tested_line=yes
    warning=no
    grep -q "CMake Warning .*Varnelo-QA is tested with JUCE 7.0.5, 8.0.6, 9.0.2, and JUCE $version (.*) is not one of those" <<<"$log" &&
        warning=yes
    result="configure exit $status, past the check: $past_check, tested line: $tested_line, warning: $warning"
    if outcome_is "$expected"; then
        pass "$name: $expected ($result)"
    else
        fail "$name is not $expected${named:+, naming \"$named\"} ($result):"
        grep -A12 "CMake \(Error\|Warning\)" "$log_file" | head -n 30
    fi
done

finish "JUCE version check"
