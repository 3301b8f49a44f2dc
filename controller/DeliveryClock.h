#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** Hands every message on to a callback and notes when the last call ended
    and whether one is under way, so that the wait for an input's last
    messages can go by time where the system gives no way to know them in:
    JUCE's device manager on Windows, whose inputs keep no order that the
    tool could mark.
*/
class DeliveryClock final : public juce::MidiInputCallback
{
public:
    explicit DeliveryClock (juce::MidiInputCallback& callbackToCall);

    /** Hands the message on, counted while it runs. MIDI thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Returns once the input has been quiet for a while (at least a tenth of
        a second, at most 0.3 s), but not while a call into the callback is
        under way, up to 3 s: the MIDI thread may be held up in it with the
        input's last messages queued behind it. Returns at once when
        stopRequested is set. Any thread but the MIDI thread. */
    void waitUntilQuiet (const std::atomic<bool>& stopRequested) const;

private:
    juce::MidiInputCallback& callback;
    std::atomic<juce::uint32> lastDelivery { 0 }; // when the last call ended
    std::atomic<int> callsUnderway { 0 };
};
