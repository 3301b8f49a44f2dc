// The controller re-plugged, swapped and doubled, through a real ALSA
// sequencer: however its port comes back, the tool must hear it again, and
// every message sent once it is heard must arrive exactly once.
#include "ControllerConnection.h"
#include "ControllerProbe.h"
#include "PanelState.h"
#include "SequencerInput.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <dirent.h>
#include <functional>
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

    // Each was caught by the system's word, not by finding the input deaf.
    EXPECT_EQ (panel.getConnection().getDeafInputReopens(), 0);
}

// The controller comes back held by an exclusive subscription, so the one
// the tool makes as it wires the input fails (as one can right after a USB
// device is enumerated), and no word says that anything went: the watch
// must find the input unheard and open it afresh once it can be read.
TEST (Replug, AnInputOpenedUnheardIsOpenedAgain)
{
    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess controller;
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        controller.send ("unplug");
        ASSERT_TRUE (runMessageLoopUntil ([] { return ! toolHasControllerPort(); }, 30000)) << "the tool kept the unplugged input";
        const auto reopens = panel.getConnection().getDeafInputReopens();

        controller.send ("hold");
        ASSERT_TRUE (runMessageLoopUntil ([] { return toolHasControllerPort(); }, 30000)) << "the tool never opened the held input\n"
                                                                                          << controller.output();
        // The tool's port is there as soon as it is made, before it is
        // subscribed: released now, the subscription could still be made
        // and the input would never be unheard. So the release waits until
        // the watch's pass that opened the input is over.
        const auto passes = panel.getConnection().getWatchPassCount();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.getConnection().getWatchPassCount() > passes; }, 30000)) << "the watch's pass never ended";
        controller.send ("release");
        ASSERT_TRUE (probeUntilHeard (controller, controls)) << "not heard once released\n"
                                                             << controller.output();
        EXPECT_GT (panel.getConnection().getDeafInputReopens(), reopens);
        expectStepsArriveOnce (controller, panel, controls, round);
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

    EXPECT_EQ (panel.getConnection().getDrainsWithoutMarker(), 0) << "an input that went was closed on a guess of time";
}

namespace
{
// A callback that stalls the MIDI thread for 500 ms on the first step after
// it is told to, past any fixed time a tool could wait for an input that
// went; it counts the steps and the SysEx messages handed to it.
struct StallingCounter final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        if (message.isSysEx())
            ++sysExes;

        if (! message.isController())
            return;

        if (message.getControllerNumber() == 127)
            lastProbe = message.getControllerValue();

        if (message.getControllerNumber() == 77)
        {
            if (stallOnce.exchange (false))
                juce::Thread::sleep (500);

            ++steps;
        }
    }

    std::atomic<bool> stallOnce { false };
    std::atomic<int> steps { 0 }, lastProbe { -1 }, sysExes { 0 };
};

// Sends a probe until the counter has it (each cycle its own value).
bool probeUntilCounted (VirtualControllerProcess& controller, StallingCounter& counter, int probe)
{
    return runMessageLoopUntil ([&] {
        controller.send ("cc 127 " + std::to_string (probe));
        return runMessageLoopUntil ([&] { return counter.lastProbe == probe; }, 300);
    },
                                30000);
}

// In each cycle the MIDI thread is stalled while the controller sends 20
// steps and goes: every step it sent must still arrive, and the controller,
// plugged in again, must be heard again.
// Where given, beforeSteps runs once the controller is heard, before each
// cycle's steps are sent.
void expectEveryStepBeforeAnUnplugWhileTheMidiThreadRunsLate (VirtualControllerProcess& controller, const ControllerConnection& connection, StallingCounter& counter, int cycles, const std::function<void()>& beforeSteps = {})
{
    constexpr int steps = 20;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("unplug " + std::to_string (cycle + 1));
        ASSERT_TRUE (probeUntilCounted (controller, counter, cycle + 1)) << "not heard";

        if (beforeSteps)
            beforeSteps();

        counter.steps = 0;
        counter.stallOnce = true;
        std::string lines;

        for (int i = 0; i < steps; ++i)
            lines += "cc 77 127\n";

        // One write: the port goes right after the last step.
        controller.send (lines + "unplug");
        ASSERT_TRUE (runMessageLoopUntil ([] { return ! toolHasControllerPort(); }, 30000)) << "the tool kept the unplugged input\n"
                                                                                            << controller.output() << sequencerClients();
        EXPECT_EQ (counter.steps, steps) << "steps lost when the input that went was closed; "
                                         << connection.getDrainsWithoutMarker() << " inputs were closed without their marker";
        controller.send ("plug");
    }

    // Where the sequencer is, each input that went is closed once its marker
    // is in, never on a guess of time.
    EXPECT_EQ (connection.getDrainsWithoutMarker(), 0);
}
} // namespace

// The MIDI thread held up on purpose while the controller sends its steps
// and goes.
TEST (Replug, TheLastMessagesArriveWhenTheMidiThreadRunsLate)
{
    StallingCounter counter;
    VirtualControllerProcess controller ({ "--quiet" });
    ControllerConnection connection (counter);
    connection.start();
    expectEveryStepBeforeAnUnplugWhileTheMidiThreadRunsLate (controller, connection, counter, 5);
}

// A controller may use the SysEx ID kept for non-commercial use, as the
// tool's own markers do, and send what looks like one with the greatest
// number: it is handed on as any SysEx, and the tool still waits for its
// own marker before it closes an input that went.
TEST (Replug, ALookalikeMarkerFromTheControllerDoesNotCutTheLastMessagesShort)
{
    StallingCounter counter;
    VirtualControllerProcess controller ({ "--quiet" });
    ControllerConnection connection (counter);
    connection.start();
    ASSERT_TRUE (probeUntilCounted (controller, counter, 100)) << "not heard";

    controller.send ("sysex F0 7D 56 51 7F 7F 7F 7F F7");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.sysExes == 1; }, 10000)) << "the SysEx was not handed on";
    expectEveryStepBeforeAnUnplugWhileTheMidiThreadRunsLate (controller, connection, counter, 3);
}

namespace
{
// The tool's sequencer client and its ports, as the kernel lists them.
struct ToolsClient
{
    int client = -1;
    std::vector<int> ports;
};

ToolsClient toolsClient()
{
    std::istringstream lines (sequencerClients());
    ToolsClient tool;
    auto inTool = false;

    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("Client", 0) == 0)
        {
            inTool = line.find (std::string (": \"") + SequencerInput::clientName + "\"") != std::string::npos;

            if (inTool)
                tool.client = std::stoi (line.substr (6));
        }
        else if (inTool && line.find ("Port") != std::string::npos && line.find ("Connect") == std::string::npos)
        {
            tool.ports.push_back (std::stoi (line.substr (line.find ("Port") + 4)));
        }
    }

    return tool;
}

// Sends each of the tool's ports the events the tool marks its deliveries
// with, from a client of the test's own and from its port 0, which is the
// number of the tool's own first port too: all that another program can
// make of a marker. True if every one was sent.
bool sendLookalikeMarkers (juce::uint32 number)
{
    const auto tool = toolsClient();
    snd_seq_t* sequencer = nullptr;

    if (tool.client < 0 || snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return false;

    auto sent = snd_seq_create_simple_port (sequencer, "lookalike", SND_SEQ_PORT_CAP_READ, SND_SEQ_PORT_TYPE_APPLICATION) == 0;

    for (const auto type : { SND_SEQ_EVENT_USR0, SND_SEQ_EVENT_USR1 })
    {
        for (const auto port : tool.ports)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            event.type = type;
            snd_seq_ev_set_source (&event, 0);
            snd_seq_ev_set_dest (&event, (unsigned char) tool.client, (unsigned char) port);
            snd_seq_ev_set_direct (&event);
            event.data.raw32.d[0] = number;
            sent = snd_seq_event_output_direct (sequencer, &event) >= 0 && sent;
        }
    }

    snd_seq_close (sequencer);
    return sent && ! tool.ports.empty();
}
} // namespace

// Another program sends the tool's ports what the tool marks its deliveries
// with, the number of the tool's next marker too (a connection's first
// marker bears the number 1), from the number of the tool's own port: it is
// no marker, so the tool still waits for its own before it closes an input
// that went, and nothing stops the tool's reader.
TEST (Replug, AMarkerFromAnotherClientDoesNotCutTheLastMessagesShort)
{
    StallingCounter counter;
    VirtualControllerProcess controller ({ "--quiet" });
    ControllerConnection connection (counter);
    connection.start();
    expectEveryStepBeforeAnUnplugWhileTheMidiThreadRunsLate (controller, connection, counter, 1, [] {
        EXPECT_TRUE (sendLookalikeMarkers (1)) << sequencerClients();
    });
}
