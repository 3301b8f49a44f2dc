// The real panel, its real device manager and a real ALSA sequencer, fed by
// the virtual controller running as a separate process.
#include "ControllerProbe.h"
#include "ExpectedPanel.h"
#include "PanelState.h"
#include "SequencerInput.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// Messages a second for bursts; VARNELO_BURST_RATE sets another.
int burstRate()
{
    return juce::SystemStats::getEnvironmentVariable ("VARNELO_BURST_RATE", "2000").getIntValue();
}

// Sends steps up on one encoder and waits until the last of them has landed:
// the encoder then shows how many arrived, each exactly once.
double stepsArrived (VirtualControllerProcess& controller, MainComponent& panel, const PanelControls& controls, int encoder, int steps)
{
    auto* knob = controls.encoders[(size_t) encoder - 1];
    const auto before = knob->getValue();
    std::string lines;

    for (int i = 0; i < steps; ++i)
        lines += "cc " + std::to_string (74 + encoder) + " 127\n";

    controller.send (lines + "note 64 100");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "Note 64: ON"; }));
    controller.send ("off 64");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "Note 64: OFF"; }));
    waitForPostedUpdates (panel);
    return (knob->getValue() - before) / 0.05;
}
} // namespace

// The startup registration and the watch's first pass must not double it.
TEST (EndToEnd, ControllerPresentAtStartEachMessageArrivesOnce)
{
    VirtualControllerProcess controller;
    ASSERT_TRUE (controller.waitForOutput ("created 'varnelo'")) << controller.output();

    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel);

    EXPECT_NEAR (stepsArrived (controller, panel, controls, 1, 20), 20.0, 1e-9);
    EXPECT_EQ (controls.pads[0]->getState(), juce::Button::buttonNormal);
    EXPECT_EQ (fillOf (controls.pads[0]), juce::Colours::forestgreen);
}

TEST (EndToEnd, ControllerPluggedInLaterIsWired)
{
    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel, 1);

    const auto pluggedAt = juce::Time::getMillisecondCounter();
    VirtualControllerProcess controller;
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();
    std::cout << "heard " << juce::Time::getMillisecondCounter() - pluggedAt << " ms after plugging in" << std::endl;

    EXPECT_NEAR (stepsArrived (controller, panel, controls, 2, 20), 20.0, 1e-9);
}

// Unplugged, the controller changes nothing more; plugged in again, under the
// same identifier or a new one, it is heard again, and only once.
TEST (EndToEnd, ControllerUnpluggedAndPluggedInAgain)
{
    // Another input, open beside the controller from the start, as a
    // keyboard plugged in next to it would be.
    VirtualControllerProcess other ({ "--name", "Other Keyboard" });
    ASSERT_TRUE (other.waitForOutput ("created 'Other Keyboard'")) << other.output();
    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess controller;
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << controller.output();

    waitForPostedUpdates (panel);
    const auto before = snapshot (controls);
    controller.send ("unplug");
    ASSERT_TRUE (controller.waitForOutput ("unplugged 'varnelo'"));
    letTheWatchRun (panel);
    expectUnchangedExcept (before, snapshot (controls), {});

    // While the controller is away, what the other input sends is not taken
    // for it. The sequencer has handed it over once "sent" is printed, so it
    // is in the tool's input before the probe that follows the plug.
    other.send ("cc 30 127\nnote 64 100\ncc 73 0\ncc 75 127\ncc 127 1");
    ASSERT_TRUE (other.waitForOutput ("sent cc 127 1")) << other.output();
    letTheWatchRun (panel);

    controller.send ("plug");
    ASSERT_TRUE (controller.waitForOutput ("plugged in 'varnelo'"));
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << "not heard again under the same identifier\n"
                                                         << controller.output();
    waitForPostedUpdates (panel);
    expectUnchangedExcept (before, snapshot (controls), { "label" });
    EXPECT_NEAR (stepsArrived (controller, panel, controls, 3, 20), 20.0, 1e-9);

    controller.send ("unplug");
    letTheWatchRun (panel);
    controller.send ("port varnelo"); // a port of another number: a new identifier
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << "not heard under a new identifier\n"
                                                         << controller.output();
    EXPECT_NEAR (stepsArrived (controller, panel, controls, 4, 20), 20.0, 1e-9);

    // And once more from a new client, as a controller on another USB port.
    controller.finish();
    letTheWatchRun (panel);
    VirtualControllerProcess another;
    ASSERT_TRUE (probeUntilHeard (another, controls)) << another.output();
    EXPECT_NEAR (stepsArrived (another, panel, controls, 1, 20), 20.0, 1e-9);
}

// Of two inputs named "varnelo" only the first is the controller; inputs
// whose names only look like it, and any other input, change nothing.
TEST (EndToEnd, OnlyTheFirstVarneloIsHeard)
{
    VirtualControllerProcess first;
    ASSERT_TRUE (first.waitForOutput ("created 'varnelo'"));
    VirtualControllerProcess second;
    VirtualControllerProcess upperCase ({ "--name", "VARNELO" });
    VirtualControllerProcess numbered ({ "--name", "varnelo 2" });
    VirtualControllerProcess other ({ "--name", "Other Keyboard" });
    VirtualControllerProcess devicePortName ({ "--name", "varnelo MIDI 1" }); // of a client with another name

    for (auto* process : { &second, &upperCase, &numbered, &other, &devicePortName })
        ASSERT_TRUE (process->waitForOutput ("created '")) << process->output();

    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel);
    ASSERT_TRUE (probeUntilHeard (first, controls));
    waitForPostedUpdates (panel);
    const auto before = snapshot (controls);

    for (auto* process : { &second, &upperCase, &numbered, &other, &devicePortName })
    {
        process->send ("cc 30 127\nnote 64 100\ncc 73 0\ncc 75 127\ncc 127 1");
        ASSERT_TRUE (process->waitForOutput ("sent cc 127 1")) << process->output();
    }

    // Whatever the others sent is in the tool's input before this arrives.
    first.send ("cc 38 5");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "CC 38: 5"; }));
    waitForPostedUpdates (panel);
    expectUnchangedExcept (before, snapshot (controls), { "label" });
}

// A client named as the kernel names a USB device's ("varnelo", its ports
// "varnelo MIDI 1", "varnelo MIDI 2"): its first input is the controller,
// from the start-up registration on, and its second is not.
TEST (EndToEnd, TheFirstPortOfAClientNamedVarneloIsTheController)
{
    VirtualControllerProcess device ({ "--client", "varnelo", "--name", "varnelo MIDI 1" });
    ASSERT_TRUE (device.waitForOutput ("created 'varnelo MIDI 1'")) << device.output();

    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel);
    EXPECT_NEAR (stepsArrived (device, panel, controls, 1, 20), 20.0, 1e-9);

    device.send ("port varnelo MIDI 2");
    ASSERT_TRUE (device.waitForOutput ("created 'varnelo MIDI 2'")) << device.output();
    letTheWatchRun (panel);
    const auto before = snapshot (controls);
    device.send ("cc 30 127\nnote 64 100\ncc 75 127\ncc 127 1");
    ASSERT_TRUE (device.waitForOutput ("sent cc 127 1")) << device.output();

    // What the second port sent is in the tool's input before this, from the
    // first, arrives.
    device.send ("from varnelo MIDI 1\ncc 38 5");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "CC 38: 5"; })) << device.output();
    waitForPostedUpdates (panel);
    expectUnchangedExcept (before, snapshot (controls), { "label" });
}

// A long SysEx from the controller comes in two sequencer events, and another
// input, there since the start, sends two controller changes between them:
// the rest of the SysEx's data bytes must not turn into controls (read under
// the other input's running status, "4B 7F" is controller 75 at 127: encoder 1).
TEST (EndToEnd, ASysExInPartsAroundAnotherInputsMessagesMovesNothing)
{
    VirtualControllerProcess keyboard ({ "--client", "Keyboard", "--name", "keyboard" });
    ASSERT_TRUE (keyboard.waitForOutput ("created 'keyboard'")) << keyboard.output();
    VirtualControllerProcess controller;
    ASSERT_TRUE (controller.waitForOutput ("created 'varnelo'")) << controller.output();

    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller, controls));
    waitForPostedUpdates (panel);
    const auto before = snapshot (controls);

    std::string head = "sysex F0 7D", rest = "sysex";

    for (int i = 0; i < 60; ++i)
        head += " 01";

    for (int i = 0; i < 30; ++i)
        rest += " 4B 7F";

    // Each part is in the sequencer before the next is sent.
    controller.send (head);
    ASSERT_TRUE (controller.waitForOutput ("sent " + head)) << controller.output();
    keyboard.send ("cc 7 100\ncc 7 101");
    ASSERT_TRUE (keyboard.waitForOutput ("sent cc 7 101")) << keyboard.output();
    controller.send (rest + " F7\ncc 38 5");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "CC 38: 5"; })) << controller.output();
    waitForPostedUpdates (panel);
    expectUnchangedExcept (before, snapshot (controls), { "label" });
}

TEST (EndToEnd, ABurstOfTenThousandMessagesAllArrive)
{
    VirtualControllerProcess controller;
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller, controls));
    letTheWatchRun (panel);

    waitForPostedUpdates (panel);
    PredictedPanel expected (panel);
    std::string script;

    for (const auto& message : mixedScript (10000, 3))
    {
        expected.apply (message);

        if (message.isController())
            script += "cc " + std::to_string (message.getControllerNumber()) + " " + std::to_string (message.getControllerValue());
        else if (message.isNoteOn (true))
            script += "note " + std::to_string (message.getNoteNumber()) + " " + std::to_string (message.getVelocity());
        else if (message.isNoteOff())
            script += "off " + std::to_string (message.getNoteNumber()) + " " + std::to_string (message.getVelocity());
        else
            script += "program 1";

        script += " " + std::to_string (message.getChannel()) + "\n";
    }

    // A last message the mix never sends tells when everything has landed.
    const auto sentinel = juce::MidiMessage::noteOn (1, 100, (juce::uint8) 1);
    expected.apply (sentinel);
    // Twice what a DIN MIDI cable carries, and more than all of the controller's
    // controls worked at once: the sequencer drops what a receiver has no room
    // for, so the script is sent at a rate a real controller could reach.
    controller.send ("rate " + std::to_string (burstRate()) + "\n" + script + "note 100 1");

    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "Note 100: ON"; }, 300000)) << controls.label->getText();
    waitForPostedUpdates (panel);
    expectPanelShows (expected, controls);
}

// Bad lines are named and send nothing; the good lines around them still go.
TEST (EndToEnd, TheVirtualControllerRefusesBadLines)
{
    MainComponent panel;
    PanelControls controls (panel);

    juce::TemporaryFile script;
    // It waits to be wired (the watch subscribes, then registers the panel) and plays.
    ASSERT_TRUE (script.getFile().replaceWithText ("await\n"
                                                   "wait 500\n"
                                                   "cc 75 127\n"
                                                   "cc 75 128\n"
                                                   "cc 75\n"
                                                   "note sixty 100\n"
                                                   "cc 75 127 17\n"
                                                   "jump 3\n"
                                                   "# a comment\n"
                                                   "\n"
                                                   "cc 75 127\n"));

    VirtualControllerProcess player ({ script.getFile().getFullPathName().toStdString() });
    EXPECT_EQ (player.finish(), 1);

    const auto output = player.output();

    for (const auto* expectedError : { "line 4: ", "line 5: ", "line 6: ", "line 7: ", "line 8: unknown command 'jump'" })
        EXPECT_NE (output.find (expectedError), std::string::npos) << expectedError << " missing from\n"
                                                                   << output;

    EXPECT_EQ (output.find ("line 9"), std::string::npos);
    EXPECT_EQ (output.find ("line 10"), std::string::npos);

    waitForPostedUpdates (panel);
    runMessageLoopUntil ([&] { return controls.encoders[0]->getValue() > 0.09; }, 5000);
    EXPECT_NEAR (controls.encoders[0]->getValue(), 0.10, 1e-9) << "exactly the two good steps arrive";
}

// With a sequencer the tool runs three threads of its own, the watch and its
// sequencer client's reader (which hears the system's announcements too) and
// MIDI thread; each bears its name where the system shows it (and a debugger
// reads it).
TEST (EndToEnd, TheToolsOwnThreadsBearTheirNames)
{
    MainComponent panel;
    letTheWatchRun (panel);
    ASSERT_TRUE (panel.getConnection().hasDeviceNotifications());

    juce::StringArray names;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());

    EXPECT_TRUE (names.contains (ControllerConnection::watchThreadName)) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains (SequencerInput::readerThreadName)) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains (SequencerInput::midiThreadName)) << names.joinIntoString (", ");
}

namespace
{
// Counts the calls into it, and those that come once its connection has
// gone; each call takes a little while, as a panel's does under load, so
// that a backlog waits behind it.
struct LateCallCounter final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        ++calls;

        if (connectionGone)
            ++callsAfterwards;

        juce::Thread::sleep (1);
    }

    std::atomic<int> calls { 0 }, callsAfterwards { 0 };
    std::atomic<bool> connectionGone { false };
};
} // namespace

// Connections stopped, one after the other, while the tool's reader takes a
// flood in and a backlog waits for the callback: each stop wakes the reader,
// ends both of the input's threads and returns, and no call into the
// callback comes after it (under ThreadSanitizer too, which the flood
// teardowns skip).
TEST (EndToEnd, AConnectionStoppedWhileAFloodIsBeingRead)
{
    VirtualControllerProcess controller ({ "--quiet" });
    auto flood = std::make_unique<ControllerFlood> (controller, floodBlock());

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        LateCallCounter counter;
        auto connection = std::make_unique<ControllerConnection> (counter);
        connection->start();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.calls > 100; }, 30000)) << "the flood never reached the callback";

        connection.reset();
        counter.connectionGone = true;
        runMessageLoopFor (50);
        EXPECT_EQ (counter.callsAfterwards, 0);
    }

    flood.reset();
    EXPECT_EQ (controller.finish(), 0) << controller.output();
}
