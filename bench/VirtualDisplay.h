#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** An X display of the benchmark's own: Xvfb on the first free display
    number with openbox as its window manager, named in DISPLAY from when both
    are ready until they go. Made before anything connects to X. */
class VirtualDisplay final
{
public:
    /** Starts Xvfb and openbox and waits until both are up. */
    VirtualDisplay();

    /** Ends Xvfb; DISPLAY is unset. */
    ~VirtualDisplay();

    /** True once Xvfb is ready. */
    bool isRunning() const { return name.isNotEmpty(); }

    /** Why it is not running, if it is not. */
    juce::String problem() const { return error; }

private:
    void startWindowManager();

    pid_t pid = -1, windowManagerPid = -1;
    juce::String name, error;

    JUCE_DECLARE_NON_COPYABLE (VirtualDisplay)
};
