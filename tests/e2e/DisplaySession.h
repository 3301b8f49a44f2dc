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

    /** Runs a command to its end and returns what it printed; exitCode gets its status. */
    static juce::String run (const juce::StringArray& command, int* exitCode = nullptr);

    /** The visible windows titled Varnelo-QA, of one process (or of all with pid 0). */
    static juce::StringArray appWindows (int pid = 0);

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
