#pragma once

#include "VirtualDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A virtual X display with a window manager, for running the real app in a
    real window: Xvfb, and openbox so that windows get native frames and a close
    request reaches the app as a click on its close button would. */
class DisplaySession final
{
public:
    /** Starts Xvfb on a display of its own and openbox on it; DISPLAY names it from then on. */
    DisplaySession();

    /** Ends openbox and Xvfb. */
    ~DisplaySession();

    /** True once both are up. */
    bool isRunning() const { return display.isRunning(); }

    /** Runs a command and returns what it printed on stdout, waiting for it at
        most limitMilliseconds (then it and its children are killed and it says
        so); exitCode gets its exit status (128 + the signal where a signal ended
        it), -1 where it did not start or was stopped at the limit.
        Any thread. */
    static juce::String run (const juce::StringArray& command, int* exitCode = nullptr, int limitMilliseconds = 30000);

    /** Waits, running the message loop, until a process (with pid 0, any
        process, but for the windows in except) shows one window titled
        Varnelo-QA at the panel's size, still the same a moment later, and
        returns it; empty, after printing the window tree, if none did within
        the limit. A window that stays unmapped for 2 s wakes the window
        manager, which it says and counts. Message thread. */
    static juce::String waitForAppWindow (int pid = 0, const juce::StringArray& except = {}, int limitMilliseconds = 60000);

    /** How many times the window waiter has woken the window manager in this process. Any thread. */
    static int windowManagerWakes();

    /** The process that owns a window. */
    static int pidOfWindow (const juce::String& window);

    /** The top-left corner of a window's own area, in screen coordinates. */
    static juce::Point<int> windowOrigin (const juce::String& window);

    /** The size of a window's own area. */
    static juce::Point<int> windowSize (const juce::String& window);

    /** The whole screen as it is now. */
    juce::Image screenshot() const;

    /** Moves the pointer to a screen position and clicks there. */
    static void clickAt (juce::Point<int> position);

private:
    VirtualDisplay display;
    juce::File folder;
};
