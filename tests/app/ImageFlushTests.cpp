// The app's window hands each painted image to the X server when its paint
// pass is over: the app's own window, on a display of the test's own, fed
// through the panel's MIDI callback.
// GoogleTest before the X headers, whose macros (None, Bool) its own names clash with.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "MainWindow.h"
#include "MessageLoop.h"
#include "PaintPassWatcher.h"
#include "VirtualDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlibint.h>

namespace
{
// The display every window of this process is on, started before JUCE first
// connects to X and kept until the process ends: JUCE's connection lasts
// until its shutdown, after the tests, and a server gone before it ends the
// process with an X I/O error.
const VirtualDisplay& testDisplay()
{
    static const auto* display = new VirtualDisplay();
    return *display;
}

::Display* jucesDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// Bytes of requests made but still in Xlib's output buffer, not yet sent.
long unsentBytes (::Display* display)
{
    const auto* internal = reinterpret_cast<const _XDisplay*> (display);
    return (long) (internal->bufptr - internal->buffer);
}

// What one paint pass left behind once it was over: whether requests were
// made after the panel was painted (the pass's image), and how many bytes
// of requests were still unsent.
struct AfterPass
{
    bool madeRequests = false;
    long unsent = -1;
};
} // namespace

// Each change's image leaves the process with its paint pass, rather than
// waiting in Xlib's buffer for the next vertical blank, one frame later.
TEST (ImageFlush, EachPaintPassesImageIsSentWhenThePassIsOver)
{
    ASSERT_TRUE (testDisplay().isRunning()) << testDisplay().problem();

    MainWindow window ("Varnelo-QA");
    auto* panel = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (panel, nullptr);
    // At the end of each paint pass over the panel, a look at the connection
    // once the pass and what the window queued behind it have run: a message
    // that posts the look behind whatever the pass posted, all before the
    // next vertical blank, which JUCE's timer posts only once this one has
    // returned.
    std::vector<AfterPass> passes;
    juce::Component::SafePointer<PaintPassWatcher> alive;
    PaintPassWatcher watcher (*panel, [&passes, &alive] {
        const auto painted = NextRequest (jucesDisplay());

        juce::MessageManager::callAsync ([&passes, alive, painted] {
            juce::MessageManager::callAsync ([&passes, alive, painted] {
                if (alive == nullptr)
                    return;

                auto* display = jucesDisplay();
                passes.push_back ({ NextRequest (display) != painted, unsentBytes (display) });
            });
        });
    });
    alive = &watcher;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! passes.empty(); })) << "the window never painted";
    runMessageLoopFor (500); // the window manager's frame and the first exposes settle

    for (int change = 0; change < 30; ++change)
    {
        passes.clear();
        // Pad 1's note, pressed and released by turns: its colour changes each time.
        const auto message = change % 2 == 0 ? juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 64);
        panel->handleIncomingMidiMessage (nullptr, message);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! passes.empty(); })) << "change " << change << " was never painted";
        const auto pass = passes.front();
        EXPECT_TRUE (pass.madeRequests) << "change " << change << ": no image was put on the connection after the paint";
        EXPECT_EQ (pass.unsent, 0) << "change " << change << ": the image still waited in Xlib's buffer after the pass";
    }
}
