#pragma once

#include "MainComponent.h"

#if JUCE_LINUX
    #include "XEventCatchUp.h"
    #include "XImageFlush.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** The one window: a native title bar around the panel, which it owns. Message thread. */
class MainWindow final : public juce::DocumentWindow
{
public:
    /** Opens the window, centred, with a new panel in it. Message thread. */
    explicit MainWindow (const juce::String& name);

    /** Any request to close the window quits the application; the window goes at shutdown. Message thread. */
    void closeButtonPressed() override;

#if JUCE_LINUX
    /** The last of each paint pass: its image goes to the screen once the pass is over. Message thread. */
    void paintOverChildren (juce::Graphics&) override;
#endif

private:
#if JUCE_WINDOWS
    // JUCE's Windows windows hand their pending repaints to the system at
    // each vertical blank of the display, which JUCE waits for through
    // DXGI. Where that wait fails (under Wine, whose WaitForVBlank is a
    // stub) nothing would be redrawn after the first paint; so whenever
    // no vertical blank has come since its last tick, this hands them
    // over itself. Message thread, as the vertical-blank callback.
    struct RepaintFallback final : private juce::Timer
    {
        explicit RepaintFallback (juce::Component& w)
            : window (w)
        {
            startTimerHz (30);
        }

        ~RepaintFallback() override { stopTimer(); }

        void timerCallback() override
        {
            if (! std::exchange (vBlankSeen, false))
                if (auto* peer = window.getPeer())
                    peer->performAnyPendingRepaintsNow();
        }

        juce::Component& window;
        bool vBlankSeen = false;
        juce::VBlankAttachment vBlankAttachment { &window, [this] { vBlankSeen = true; } };
    };

    RepaintFallback repaintFallback { *this };
#endif

#if JUCE_LINUX
    // A close request or a click is never left waiting behind painting
    // or a MIDI flood; the panel's count of applied updates tells it when
    // the message thread has been kept busy.
    XEventCatchUp xEventCatchUp { *this, [this] {
                                     auto* panel = dynamic_cast<MainComponent*> (getContentComponent());
                                     return panel != nullptr ? panel->getUpdatesApplied() : std::uint64_t {};
                                 } };

    // What a paint pass puts on the X connection goes out when the pass
    // is over, not a frame later.
    XImageFlush xImageFlush;
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
