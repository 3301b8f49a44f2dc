// The X headers and JUCE's X11 declarations, for the connection's queue.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XEventCatchUp.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

XEventCatchUp::XEventCatchUp (juce::Component& window)
    : vBlankAttachment (&window, [] { dispatchWaitingEvents(); })
{
}

void XEventCatchUp::dispatchWaitingEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    bool waiting = false;
    int connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x11 = juce::X11Symbols::getInstance();

        // Counts what Xlib holds already and reads, without blocking, what
        // the server has sent since.
        waiting = x11->xEventsQueued (display, QueuedAfterReading) > 0;
        connection = x11->xConnectionNumber (display);
    }

    // The handler JUCE runs when poll reports the connection: it takes every
    // event Xlib has and dispatches it to its window.
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}
