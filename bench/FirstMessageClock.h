#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>

/** A MIDI callback that notes when the message it was armed for arrives: the
    re-plug benchmark's controller sends controller 127 on channel 1 (which
    the panel maps to nothing), with a value of its own for each re-plug, so
    that a message left over from an earlier one is never taken for the first
    of this one. */
class FirstMessageClock final : public juce::MidiInputCallback
{
public:
    using Clock = std::chrono::steady_clock;

    /** The controller the benchmark's messages use. */
    static constexpr int controllerNumber = 127;

    /** Forgets what was heard and waits for controller 127 with this value
        (0 to 127). Any thread. */
    void arm (int value)
    {
        heardFlag = false;
        armedValue = value;
    }

    /** Whether the message armed for has arrived. Any thread. */
    bool heard() const { return heardFlag; }

    /** When the message armed for arrived; meaningful once heard(). Any thread. */
    Clock::time_point heardAt() const { return Clock::time_point (Clock::duration (heardTicks.load())); }

    /** Notes the time of the armed message, the first time it comes. MIDI thread. */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const auto now = Clock::now();

        if (! message.isControllerOfType (controllerNumber) || message.getChannel() != 1)
            return;

        // Disarms as it takes the time, so later copies of the message change nothing.
        auto expected = message.getControllerValue();

        if (armedValue.compare_exchange_strong (expected, -1))
        {
            heardTicks = now.time_since_epoch().count();
            heardFlag = true;
        }
    }

private:
    std::atomic<int> armedValue { -1 }; // -1: nothing armed
    std::atomic<Clock::rep> heardTicks { 0 };
    std::atomic<bool> heardFlag { false }; // set after heardTicks
};
