#include "ControllerConnection.h"
#include "DeviceManagerInput.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A callback for a connection alone, with no panel behind it.
struct IgnoringCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};
} // namespace

// Without the cut, each destruction would wait out the rest of a 500 ms pause:
// ten connections destroyed while their watch sleeps would take at least five
// seconds.
TEST (ControllerConnection, GoingEndsTheWatchWithoutWaitingOutThePause)
{
    IgnoringCallback callback;
    double totalDestructionSeconds = 0.0;

    for (int i = 0; i < 10; ++i)
    {
        auto connection = std::make_unique<ControllerConnection> (callback);
        connection->start();
        juce::Thread::sleep (50); // the first pass is over and the watch is pausing

        const auto start = juce::Time::getMillisecondCounterHiRes();
        connection.reset();
        totalDestructionSeconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    EXPECT_LT (totalDestructionSeconds, 2.5);
}

// A tool that only listens to MIDI opens no audio device, and keeps no audio
// device type that a change of the system's audio devices would reopen: the
// device manager that the tool's input is on Windows (built and looked at
// here too).
TEST (ControllerConnection, TheDeviceManagerHoldsNoAudioDevice)
{
    IgnoringCallback callback;
    DeviceManagerInput input (callback);
    input.wireAtStart (ControllerWatch::findController (input.list()));
    const auto& deviceManager = input.getDeviceManager();

    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (deviceManager.getCurrentAudioDeviceType(), juce::String());
    EXPECT_EQ (deviceManager.getCurrentDeviceTypeObject(), nullptr);
}

// The watch thread bears its name where the system shows it (and a debugger
// reads it): in /proc, once the watch has made a pass. The notifications'
// thread is held to its name where there is a sequencer, by the end-to-end
// tests.
TEST (ControllerConnection, TheWatchThreadBearsItsName)
{
    IgnoringCallback callback;
    ControllerConnection connection (callback);
    connection.start();

    for (int i = 0; i < 500 && connection.getWatchPassCount() == 0; ++i)
        juce::Thread::sleep (10);

    ASSERT_GT (connection.getWatchPassCount(), 0);

    juce::StringArray names;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());

    EXPECT_TRUE (names.contains (ControllerConnection::watchThreadName)) << names.joinIntoString (", ");
}
