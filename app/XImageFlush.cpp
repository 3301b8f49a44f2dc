// The X headers and JUCE's X11 declarations, for the connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XImageFlush.h"

XImageFlush::~XImageFlush()
{
    cancelPendingUpdate();
}

void XImageFlush::paintPassEnded()
{
    // Coalesced: one flush however many passes end before it runs.
    triggerAsyncUpdate();
}

void XImageFlush::handleAsyncUpdate()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    juce::X11Symbols::getInstance()->xFlush (display);
}
