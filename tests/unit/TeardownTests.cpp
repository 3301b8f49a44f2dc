#include "ExpectedPanel.h"
#include "PanelState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A panel destroyed a hundred times in the middle of a flood from another
// thread: the message loop applies the flood while it comes in, and the panel
// goes with the rest of it still queued (nothing runs between the flood's
// last post and the destruction, both on this thread's watch). What was queued
// for a destroyed panel must never run. A probe label of the test's own, which
// outlives the panel, is posted through the panel's queue behind the flood:
// in every build its text stays empty if nothing queued ran after the panel
// went, and under AddressSanitizer a single update landing on a freed control
// ends the run as well.
TEST (Teardown, APanelDestroyedDuringAFloodLeavesNothingBehindToRun)
{
    const auto script = mixedScript (2000, 1216);
    juce::Label probe;

    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE (round);
        const auto lastNote = 100 + round % 20;
        const auto probeText = "queued behind the flood, round " + juce::String (round);
        auto panel = std::make_unique<MainComponent>();
        PanelControls controls (*panel);

        std::atomic<bool> stop { false };
        std::thread midiThread ([&] {
            // At most the script twice over, so a slow build keeps up.
            for (size_t i = 0; ! stop && i < 2 * script.size(); ++i)
                panel->handleIncomingMidiMessage (nullptr, script[i % script.size()]);

            while (! stop)
                std::this_thread::yield();

            // The last message the flood hands in, a note the mix never sends,
            // then the probe: never applied, still queued when the panel goes.
            panel->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, lastNote, (juce::uint8) 1));
            panel->showMessageAsync (&probe, probeText);
        });

        // Part of the flood lands, more of it each round.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText().isNotEmpty(); }));
        runMessageLoopFor (round % 10);

        stop = true;
        midiThread.join();
        ASSERT_NE (controls.label->getText(), "Note " + juce::String (lastNote) + ": ON") << "nothing was left queued";
        panel.reset();

        // The loop's pending callback for the destroyed panel's queue comes due.
        runMessageLoopFor (5);
        ASSERT_EQ (probe.getText(), juce::String()) << "an update queued for the destroyed panel ran";
    }
}
