#include "ControllerConnection.h"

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
// device type that a change of the system's audio devices would reopen.
TEST (ControllerConnection, TheDeviceManagerHoldsNoAudioDevice)
{
    IgnoringCallback callback;
    ControllerConnection connection (callback);
    connection.start();
    const auto& deviceManager = connection.getDeviceManager();

    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (deviceManager.getCurrentAudioDeviceType(), juce::String());
    EXPECT_EQ (deviceManager.getCurrentDeviceTypeObject(), nullptr);
}
