#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    event to JUCE's own X event handler. Message thread.
*/
class XEventCatchUp final
{
public:
    /** Starts watching, at the vertical blanks of this window. Message thread. */
    explicit XEventCatchUp (juce::Component& window);

private:
    static void dispatchWaitingEvents();

    juce::VBlankAttachment vBlankAttachment;

    JUCE_DECLARE_NON_COPYABLE (XEventCatchUp)
};
