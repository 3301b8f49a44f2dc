# shellcheck shell=bash
# Finding Varnelo-QA's windows in an X display, for the window tests
# (sourced). JUCE sets the title as a UTF-8 WM_NAME, which xdotool reads
# (wmctrl does not); under Wine, _NET_WM_PID names the Unix process that runs
# the Windows process.

# The visible windows titled Varnelo-QA, of one process or of all.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Varnelo-QA$' 2>/dev/null; }
all_windows() { xdotool search --all --onlyvisible --name '^Varnelo-QA$' 2>/dev/null; }
# JUCE replaces the first window it opens when it switches to the native
# title bar: a window counts once the same one is still there a moment later.
has_window() {
    local first
    first=$(windows_of "$1")
    [ -n "$first" ] && sleep 0.5 && [ "$(windows_of "$1")" = "$first" ]
}
is_gone() { ! kill -0 "$1" 2>/dev/null; }
