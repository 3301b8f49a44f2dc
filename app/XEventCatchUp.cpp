// The X headers and JUCE's X11 declarations, for the connection's queue.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XEventCatchUp.h"

// JUCE's internal hand-over to the handler of a descriptor its event loop
// polls, which has no public form: configure checks that the JUCE found still
// has it (VARNELO_JUCE_INTERNALS, cmake/JuceModules.cmake); 8 renamed its
// header.
#if JUCE_MAJOR_VERSION >= 8
    #include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

XEventCatchUp::XEventCatchUp (juce::Component& window, std::function<std::uint64_t()> applied)
    : updatesApplied (std::move (applied)), vBlankAttachment (&window, [this] { lookForWaitingEvents(); })
{
}

void XEventCatchUp::lookForWaitingEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    const auto updates = updatesApplied != nullptr ? updatesApplied() : std::uint64_t {};
    bool waiting = false;
    int connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x11 = juce::X11Symbols::getInstance();

        // Events are left unseen in two places. In Xlib's own queue, where
        // any X call outside JUCE's handler may have put them (painting's, or
        // the wait for MIT-SHM completions at the vertical blanks after a
        // paint, which sends no request): counting that queue reads nothing
        // and makes no system call, so it is done at every look. And unread
        // on the connection, or inside the XCB layer beneath Xlib (which
        // reads while a request is being written): that needs a read, and
        // can only happen if requests were sent since the last look (Xlib's
        // request counter moved: a paint, or anything else of JUCE's), or if
        // the loop could not get back to poll because the message thread
        // was applying updates all the while. Otherwise the loop's own poll
        // watches the connection, and nothing more is needed. JUCE's handler
        // itself leaves nothing behind: it reads until the connection is dry.
        // This runs before the vertical blank's own painting, so what a
        // paint leaves is found at the next one.
        const auto mayBeUnread = NextRequest (display) != requestsSeen || updates != updatesSeen;
        waiting = x11->xEventsQueued (display, mayBeUnread ? QueuedAfterReading : QueuedAlready) > 0;
        requestsSeen = NextRequest (display);
        connection = x11->xConnectionNumber (display);
    }

    updatesSeen = updates;

    // The handler JUCE runs when poll reports the connection: it takes every
    // event Xlib has and dispatches it to its window. Whatever it sends
    // moves the request counter, so the next look reads once more.
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}
