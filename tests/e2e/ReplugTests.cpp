// The controller re-plugged, swapped and doubled, through a real ALSA
// sequencer: however its port comes back, the tool must hear it again, and
// every message sent once it is heard must arrive exactly once.
#include "ControllerProbe.h"
#include "PanelState.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <random>
#include <unistd.h>

namespace
{
// Cycles for each re-plug test; VARNELO_REPLUG_CYCLES sets another number.
int replugCycles()
{
    return juce::SystemStats::getEnvironmentVariable ("VARNELO_REPLUG_CYCLES", "100").getIntValue();
}

// The device files of the sound cards this process has open.
std::vector<std::string> openSoundDevices()
{
    std::vector<std::string> open;

    if (auto* dir = opendir ("/proc/self/fd"))
    {
        while (auto* entry = readdir (dir))
        {
            char target[256] {};
            const auto path = std::string ("/proc/self/fd/") + entry->d_name;

            if (readlink (path.c_str(), target, sizeof (target) - 1) > 0 && std::string (target).rfind ("/dev/snd/", 0) == 0)
                open.push_back (target);
        }

        closedir (dir);
    }

    return open;
}

bool machineHasSoundCard()
{
    auto found = false;

    if (auto* dir = opendir ("/dev/snd"))
    {
        while (auto* entry = readdir (dir))
            found = found || std::string (entry->d_name).rfind ("pcm", 0) == 0;

        closedir (dir);
    }

    return found;
}
} // namespace

// The port deleted and made again at once, under the same identifier: no
// pass of the watch ever sees the controller missing, so only the system's
// word that the port went tells the tool that its subscription died.
TEST (Replug, AgainAndAgainWithNoGapUnderTheSameIdentifier)
{
    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess controller ({ "--quiet" });
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();

    const auto cycles = replugCycles();

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("re-plug " + std::to_string (cycle + 1));
        // One write: the controller runs the lines back to back.
        controller.send ("unplug\nplug\nawait");
        ASSERT_TRUE (probeUntilHeard (controller, controls)) << "not heard again after a re-plug with no gap";
        expectStepsArriveOnce (controller, panel, controls, cycle);
    }
}

TEST (Replug, AgainAndAgainWithGapsOfUpToSixHundredMilliseconds)
{
    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess controller ({ "--quiet" });
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();

    std::mt19937 random (11);
    std::uniform_int_distribution<int> gapMilliseconds (0, 600);
    const auto cycles = replugCycles();

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto gap = gapMilliseconds (random);
        SCOPED_TRACE ("re-plug " + std::to_string (cycle + 1) + ", gap " + std::to_string (gap) + " ms");
        controller.send ("unplug\nwait " + std::to_string (gap) + "\nplug\nawait");
        ASSERT_TRUE (probeUntilHeard (controller, controls)) << "not heard again after a re-plug";
        expectStepsArriveOnce (controller, panel, controls, cycle);
    }
}

// Two controllers: the first is the one heard; once it goes, the second,
// still listed all along, is heard instead.
TEST (Replug, TheFirstOfTwoControllersUnpluggedTheSecondIsHeard)
{
    VirtualControllerProcess first;
    ASSERT_TRUE (first.waitForOutput ("created 'varnelo'")) << first.output();
    VirtualControllerProcess second;
    ASSERT_TRUE (second.waitForOutput ("created 'varnelo'")) << second.output();

    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (first, controls)) << first.output();

    first.send ("unplug");
    ASSERT_TRUE (first.waitForOutput ("unplugged 'varnelo'"));
    ASSERT_TRUE (probeUntilHeard (second, controls)) << "the second controller was never heard\n"
                                                     << second.output();
    expectStepsArriveOnce (second, panel, controls, 0);
}

// One controller's port goes and another client's "varnelo" port appears at
// once: the name never leaves the list, yet the new input must be wired.
TEST (Replug, AnInstantSwapToANewIdentifier)
{
    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess first;
    ASSERT_TRUE (probeUntilHeard (first, controls)) << first.output();
    VirtualControllerProcess replacement ({ "--name", "spare" });
    ASSERT_TRUE (replacement.waitForOutput ("created 'spare'")) << replacement.output();

    first.send ("unplug");
    replacement.send ("port varnelo");
    ASSERT_TRUE (replacement.waitForOutput ("created 'varnelo'")) << replacement.output();
    ASSERT_TRUE (probeUntilHeard (replacement, controls)) << "the new controller was never heard\n"
                                                          << replacement.output();
    expectStepsArriveOnce (replacement, panel, controls, 1);
}

// The tool only listens to MIDI: with a sound card present it opens none of
// its devices (an audio input would be the default microphone on Windows).
TEST (Replug, NoSoundDeviceIsOpened)
{
    if (! machineHasSoundCard())
        GTEST_SKIP() << "this machine has no sound card to leave alone";

    VirtualControllerProcess controller;
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();
    letTheWatchRun (panel);

    for (const auto& device : openSoundDevices())
        EXPECT_EQ (device, "/dev/snd/seq") << "the tool holds a sound device open";
}

// What the controller sent just before it went still arrives: the system
// reports the port gone at once, before the tool's MIDI thread may have
// handed over the last messages, and closing the input then would drop them.
TEST (Replug, TheLastMessagesBeforeAnUnplugAllArrive)
{
    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess controller ({ "--quiet" });
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();
    auto* knob = controls.encoders[2];

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE ("unplug " + std::to_string (cycle + 1));
        waitForPostedUpdates (panel);
        const auto before = knob->getValue();
        const auto up = before < 5.0;
        std::string lines;

        for (int i = 0; i < 5; ++i)
            lines += up ? "cc 77 127\n" : "cc 77 0\n";

        // One write: the port goes right after the last step.
        controller.send (lines + "unplug");
        ASSERT_TRUE (runMessageLoopUntil ([] { return ! toolHasControllerPort(); }, 30000)) << "the tool kept the unplugged input";
        waitForPostedUpdates (panel);
        EXPECT_EQ (std::round ((knob->getValue() - before) / 0.05), up ? 5.0 : -5.0)
            << "the encoder went from " << before << " to " << knob->getValue();

        controller.send ("plug\nawait");
        ASSERT_TRUE (probeUntilHeard (controller, controls)) << "not heard again";
    }
}
