// A burst right after each re-plug, through a real ALSA sequencer, from a
// controller in another process and from one in this process: every message
// of it must arrive. These wait through their gaps and bursts, so they run in
// a group of their own beside the others.
#include "ControllerConnection.h"
#include "ControllerProbe.h"
#include "InProcessController.h"
#include "PanelState.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Re-plugs after gaps of 0 to 2 s, past several of the watch's passes, and
// sends a burst right after the first message heard, paced over three passes:
// all of it must arrive. A watch that took a heard input for a deaf one would
// reopen it during the burst and lose part of it, or all.
void expectABurstRightAfterEachReplugArrivesWhole (ScriptedController& controller, MainComponent& panel, const PanelControls& controls)
{
    constexpr int cycles = 16, steps = 60, pauseMilliseconds = 25;
    std::mt19937 random (29);
    std::uniform_int_distribution<int> gapMilliseconds (0, 2000);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto gap = gapMilliseconds (random);
        SCOPED_TRACE ("re-plug " + std::to_string (cycle + 1) + ", gap " + std::to_string (gap) + " ms");
        controller.send ("unplug\nwait " + std::to_string (gap) + "\nplug");
        const auto passesBefore = panel.getConnection().getWatchPassCount();
        ASSERT_TRUE (probeUntilHeard (controller, controls))
            << "not heard again after a re-plug; meanwhile the watch made "
            << panel.getConnection().getWatchPassCount() - passesBefore << " passes, and "
            << panel.getConnection().getDeafInputReopens() << " deaf inputs were reopened in all\n"
            << sequencerClients();
        expectStepsArriveOnce (controller, panel, controls, cycle, steps, nullptr, pauseMilliseconds);
    }
}
} // namespace

TEST (Replug, ABurstRightAfterAReplugArrivesWholeFromAnotherProcess)
{
    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess controller ({ "--quiet" });
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();
    expectABurstRightAfterEachReplugArrivesWhole (controller, panel, controls);
}

// The same with the controller a client of this process: a client of the
// tool's own process that sends to the tool is no sign that the tool reads.
TEST (Replug, ABurstRightAfterAReplugArrivesWholeFromThisProcess)
{
    MainComponent panel;
    PanelControls controls (panel);
    InProcessController controller;
    ASSERT_TRUE (probeUntilHeard (controller, controls));
    expectABurstRightAfterEachReplugArrivesWhole (controller, panel, controls);
}
