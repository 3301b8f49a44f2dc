#include "ExpectedPanel.h"
#include "PanelState.h"

#include <gtest/gtest.h>

// A flood handed over from another thread while the loop runs: every update
// lands, in order, so each control ends as the last message for it says.
TEST (Flood, HundredThousandMixedMessagesAllLandInOrder)
{
    MainComponent panel;
    PanelControls controls (panel);
    waitForPostedUpdates (panel);

    const auto script = mixedScript (100000, 20261216);
    PredictedPanel expected (panel);

    for (const auto& message : script)
        expected.apply (message);

    std::atomic<bool> sent { false };
    auto flood = [&] {
        for (const auto& message : script)
            panel.handleIncomingMidiMessage (nullptr, message);

        sent = true;
    };

    // Keep the message loop running while the flood is handed in.
    std::thread midiThread (flood);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sent.load(); },
                                      120000));
    midiThread.join();
    waitForPostedUpdates (panel);

    expectPanelShows (expected, controls);
}
