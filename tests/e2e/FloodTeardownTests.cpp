// The panel destroyed while the real sequencer floods it: the device
// manager's MIDI thread is inside the panel's callback, or about to be, when
// the destructor runs.
#include "ControllerProbe.h"
#include "MainComponent.h"
#include "PanelControls.h"

#include <gtest/gtest.h>

// A hundred panels, one after the other, each built while the controller
// floods (as fast as the sequencer takes it, every kind of message the
// controller sends) and destroyed once the flood reaches it. The destructor
// must take the panel off the device manager before its members go, so that
// no callback runs into a freed control; AddressSanitizer ends the run on the
// first one that does.
TEST (Teardown, APanelDestroyedAHundredTimesDuringAFloodFromTheSequencer)
{
    VirtualControllerProcess controller ({ "--quiet" });
    auto flood = std::make_unique<ControllerFlood> (controller, floodBlock());

    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE (round);
        MainComponent panel;
        PanelControls controls (panel);

        // Wired at once if the port is there, else by the watch's first pass.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText().isNotEmpty(); }, 30000)) << "the flood never reached the panel";
    }

    flood.reset();
    EXPECT_EQ (controller.finish(), 0) << controller.output();
}
