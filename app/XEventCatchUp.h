#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

/** Makes sure no X event waits unseen while the window lives (Linux).

    JUCE's Linux event loop reads X events only when its poll finds data on
    the X connection, and only between messages of its own queue. Two things
    leave events waiting there: X calls made while painting (with MIT-SHM,
    the wait for the server's completion events) read every event that has
    arrived into Xlib's own queue, after which the connection has nothing to
    read and poll never reports it again; and while the MIDI thread keeps
    the message queue busy, the loop does not get back to poll at all. A
    close request or a click could then wait for ever, or for as long as a
    flood lasts. At each vertical blank of the window this hands any waiting
    event to JUCE's own X event handler.

    It looks without reading the connection unless something since its last
    look could have left events unread there, so that an idle window costs
    what JUCE's own does (see lookForWaitingEvents). Message thread.
*/
class XEventCatchUp final
{
public:
    /** Starts watching, at the vertical blanks of this window. updatesApplied
        says how many updates the window's content has applied so far (it
        grows while the message thread is kept busy). Message thread. */
    XEventCatchUp (juce::Component& window, std::function<std::uint64_t()> updatesApplied);

private:
    void lookForWaitingEvents();

    std::function<std::uint64_t()> updatesApplied;
    unsigned long requestsSeen = 0; // Xlib's request counter at the last look
    std::uint64_t updatesSeen = 0; // the content's applied updates at the last look

    // Last, so that no vertical blank comes once the members above have gone.
    juce::VBlankAttachment vBlankAttachment;

    JUCE_DECLARE_NON_COPYABLE (XEventCatchUp)
};
