#include "ExpectedPanel.h"
#include "PanelState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A panel destroyed a hundred times in the middle of a flood from another
// thread: the message loop applies the flood while it comes in, and the panel
// goes with the rest of it still queued (nothing runs between the flood's
// last post and the destruction, both on this thread's watch). What was queued
// for a destroyed panel must never run; under AddressSanitizer a single update
// landing on a freed control ends the run.
TEST (Teardown, APanelDestroyedDuringAFloodLeavesNothingBehindToRun)
{
    const auto script = mixedScript (2000, 1216);

    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE (round);
        const auto lastNote = 100 + round % 20;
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
            // never applied: it is still queued when the panel goes.
            panel->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, lastNote, (juce::uint8) 1));
        });

        // Part of the flood lands, more of it each round.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText().isNotEmpty(); }));
        runMessageLoopFor (round % 10);

        stop = true;
        midiThread.join();
        EXPECT_NE (controls.label->getText(), "Note " + juce::String (lastNote) + ": ON") << "nothing was left queued";
        panel.reset();

        // The loop's pending callback for the destroyed panel's queue comes due.
        runMessageLoopFor (5);
    }
}
