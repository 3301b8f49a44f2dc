#include "DeliveryClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Holds the thread that calls it for a second, as a panel held up under load
// holds the MIDI thread, and notes when it has returned.
struct HeldCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        entered = true;
        juce::Thread::sleep (1000);
        returned = true;
    }

    std::atomic<bool> entered { false }, returned { false };
};
} // namespace

// Where the wait for an input's last messages goes by time, a call into the
// callback under way is no quiet input: the MIDI thread may be held in it
// with the input's last messages behind it. The wait ends only once the call
// has returned (a quiet input alone ends it after 0.3 s).
TEST (DeliveryClock, ACallUnderWayHoldsTheWaitUntilItReturns)
{
    HeldCallback callback;
    DeliveryClock clock (callback);
    std::thread midiThread ([&] { clock.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 77, 127)); });

    while (! callback.entered)
        juce::Thread::sleep (1);

    const std::atomic<bool> stopRequested { false };
    clock.waitUntilQuiet (stopRequested);
    EXPECT_TRUE (callback.returned) << "the wait ended while the call was under way";
    midiThread.join();
}
