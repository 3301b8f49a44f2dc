#pragma once

#include "ChildProcess.h"

#include <juce_core/juce_core.h>

#include <memory>

/** A virtual X display of the caller's own, for the end-to-end tests and the
    benchmark: virtual_display.sh beside this file, run in its serving mode,
    starts Xvfb on a display number of its own (none that another X server
    holds any socket of, nor one a program reaches by default), with openbox
    as its window manager. DISPLAY names it from when both are ready until they go,
    unless it is made for programs started with its name in their own
    environment. Made before anything connects to X. */
class VirtualDisplay final
{
public:
    /** How DISPLAY is treated: set to this display while it lives, or left alone. */
    enum class Environment
    {
        setDisplay,
        leaveDisplay
    };

    /** Starts the display and waits until it is up (a few minutes at most, where numbers must be tried again). */
    explicit VirtualDisplay (const juce::String& screen = "1280x1024x24", Environment environment = Environment::setDisplay);

    /** Ends openbox and Xvfb; DISPLAY is unset if it was set. */
    ~VirtualDisplay();

    /** The display's name (":N"), once it is running. */
    juce::String getName() const { return name; }

    /** True once the display and its window manager are up. */
    bool isRunning() const { return name.isNotEmpty(); }

    /** Why it is not running, if it is not. */
    juce::String problem() const { return error; }

private:
    std::unique_ptr<ChildProcess> helper; // virtual_display.sh: closing its input ends the display
    bool setsDisplay = true;
    juce::String name, error;

    JUCE_DECLARE_NON_COPYABLE (VirtualDisplay)
};
