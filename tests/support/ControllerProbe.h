#pragma once

#include "PanelControls.h"
#include "PanelState.h"
#include "SequencerTap.h"
#include "VirtualControllerProcess.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

/** Runs the message loop until the panel's watch has finished this many
    passes (two unless told) that began after the call: by then it has
    looked at the inputs as they are now, and wired or unwired what it
    found. Fails the test if it does not; the limit only guards against a
    hang. */
inline void letTheWatchRun (const MainComponent& panel, int passes = 2)
{
    const auto& connection = panel.getConnection();
    // A pass under way now began before the call: it is not counted.
    const auto start = connection.getWatchPassCount();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return connection.getWatchPassCount() >= start + 1 + passes; }, 30000))
        << "the watch finished " << connection.getWatchPassCount() - start << " passes in 30 s";
}

/** Sends an unmapped controller again and again until the label shows it:
    from then on the controller's messages reach the panel. False if they
    never do; the limit only guards against a hang. */
inline bool probeUntilHeard (ScriptedController& controller, const PanelControls& controls, int limitMilliseconds = 30000)
{
    static int probe = 0;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto value = ++probe % 128;
        controller.send ("cc 127 " + std::to_string (value));
        const auto text = "CC 127: " + juce::String (value);

        if (runMessageLoopUntil ([&] { return controls.label->getText() == text; }, 300))
            return true;
    }

    return false;
}

/** Sends encoder steps (five unless told; at most 100; a pause of this many
    milliseconds between two where told) and a note that says when they are
    in, and checks that each step arrived once. The direction
    keeps the encoder off its ends, where a step would be dropped; the round
    picks the encoder and the note. Given a tap on the controller's port, the
    panel is held to what the sequencer delivered there: then false if that
    was not everything sent (the way to the sequencer lost some), and the
    check holds the tool to the rest. True otherwise. */
inline bool expectStepsArriveOnce (ScriptedController& controller, MainComponent& panel, const PanelControls& controls, int round, int steps = 5, SequencerTap* delivered = nullptr, int pauseMilliseconds = 0)
{
    const auto encoder = round % 4;
    const auto number = 75 + encoder;
    auto* knob = controls.encoders[(size_t) encoder];
    const auto before = knob->getValue();
    const auto up = before < 5.0;
    const auto note = round % 52; // no pad: it only changes the label
    const auto stepsBefore = delivered != nullptr ? delivered->controllerCount (number) : 0;
    const auto notesBefore = delivered != nullptr ? delivered->noteOnCount (note) : 0;
    std::string lines;

    for (int i = 0; i < steps; ++i)
    {
        if (i > 0 && pauseMilliseconds > 0)
            lines += "wait " + std::to_string (pauseMilliseconds) + "\n";

        lines += "cc " + std::to_string (number) + (up ? " 127\n" : " 0\n");
    }

    controller.send (lines + "note " + std::to_string (note) + " 1");
    const auto lastText = "Note " + juce::String (note) + ": ON";
    const auto shown = runMessageLoopUntil ([&] { return controls.label->getText() == lastText; });
    auto expectedSteps = steps;

    if (delivered != nullptr)
    {
        // Events reach the tap in order: once it has the note, it has every
        // step before it.
        const auto noteDelivered = runMessageLoopUntil ([&] { return delivered->noteOnCount (note) > notesBefore; }, shown ? 10000 : 1000);

        if (! noteDelivered && ! shown)
            return false;

        EXPECT_TRUE (noteDelivered) << "the tap missed a note the tool showed";
        EXPECT_FALSE (delivered->overflowed()) << "the tap read too slowly to count";
        expectedSteps = delivered->controllerCount (number) - stepsBefore;
    }

    EXPECT_TRUE (shown) << "the last message did not arrive";

    if (! shown)
        return false;

    waitForPostedUpdates (panel);

    EXPECT_EQ (std::round ((knob->getValue() - before) / 0.05), (double) (up ? expectedSteps : -expectedSteps))
        << "encoder " << encoder + 1 << " went from " << before << " to " << knob->getValue()
        << (delivered != nullptr ? " (" + std::to_string (expectedSteps) + " of " + std::to_string (steps) + " steps reached the sequencer)" : std::string());
    return expectedSteps == steps;
}

/** What the kernel says of the sequencer's clients, their ports, their
    subscriptions and their pools, for a failure's message. */
inline std::string sequencerClients()
{
    std::ifstream in ("/proc/asound/seq/clients");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** True while a sequencer client other than the virtual controller and the
    kernel's has a port named after the controller's input ("varnelo" unless
    told): the port through which the tool's sequencer client receives from
    the controller, there while the tool has the controller's input wired. */
inline bool toolHasControllerPort (const std::string& inputName = "varnelo")
{
    std::ifstream in ("/proc/asound/seq/clients");
    std::string line;
    auto inController = false;

    while (std::getline (in, line))
    {
        if (line.rfind ("Client", 0) == 0)
            inController = line.find ("\"Varnelo virtual controller\"") != std::string::npos || line.find ("[Kernel") != std::string::npos;
        else if (! inController && line.find ("Port") != std::string::npos && line.find ("\"" + inputName + "\"") != std::string::npos)
            return true;
    }

    return false;
}

/** Hands the controller the same block of script lines again and again, from
    a thread of its own, until destroyed: a flood as fast as the sequencer
    takes it, or at VARNELO_FLOOD_RATE messages a second where that is set.
    The ThreadSanitizer build sets it: there the tool takes in far fewer
    messages than the sequencer sends, and the backlog an unpaced flood
    leaves in the tool's queue would keep every test after it waiting. */
class ControllerFlood final
{
public:
    ControllerFlood (VirtualControllerProcess& controller, std::string block)
        : thread ([this, &controller, block] {
            const auto rate = juce::SystemStats::getEnvironmentVariable ("VARNELO_FLOOD_RATE", {});

            if (rate.isNotEmpty())
                controller.send ("rate " + rate.toStdString());

            while (! stop)
                controller.send (block);
        })
    {
    }

    ~ControllerFlood()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** A block of every kind of message the controller sends: presses and
    releases, notes, faders, encoder steps and an unmapped controller. */
inline std::string floodBlock()
{
    std::string block;

    for (int i = 0; i < 100; ++i)
        block += "cc 75 127\ncc 30 127\nnote 64 100\ncc 73 " + std::to_string (i) + "\noff 64\ncc 30 0\ncc 75 0\ncc 127 " + std::to_string (i) + "\n";

    return block;
}
