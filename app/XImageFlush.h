#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sends each image a window has painted to the X server as soon as its
    paint pass is over (Linux).

    JUCE 7.0.5 paints a window at its vertical-blank timer and puts the
    painted image on the X connection, but leaves the request in Xlib's
    output buffer, which nothing flushes before the next vertical blank:
    what a message changed reached the screen one frame after it was
    painted (10 ms more at Xvfb's 100 Hz, on every change). The window calls
    paintPassEnded at the end of each paint pass, from its
    paintOverChildren; once that pass's handler has returned (JUCE writes
    the image after the paint itself), the next message flushes the
    connection. Message thread.
*/
class XImageFlush final : private juce::AsyncUpdater
{
public:
    ~XImageFlush() override;

    /** Flushes the X connection once the paint pass now ending is over. Message thread. */
    void paintPassEnded();

private:
    void handleAsyncUpdate() override;
};
