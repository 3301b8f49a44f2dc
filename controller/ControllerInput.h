#pragma once

#include "ControllerWatch.h"

#include <atomic>
#include <memory>

class DeviceNotifications;

/** Where the controller's MIDI comes in: the system's list of MIDI inputs,
    the wiring of one of them to the connection's callback, and the wait
    for an input's last messages before it is closed.

    Linux: the tool's own ALSA sequencer client (SequencerInput). Elsewhere:
    JUCE's device manager (DeviceManagerInput). The connection makes the one
    for its system and uses it from the message thread while it starts and
    stops, and from the watch thread in between, never from two threads at
    once.
*/
class ControllerInput : public ControllerWatch::Wiring, public ControllerWatch::Hearing
{
public:
    /** The input for this system, delivering to this callback once an input
        is wired. Message thread. */
    static std::unique_ptr<ControllerInput> create (juce::MidiInputCallback& callback);

    ~ControllerInput() override = default;

    /** The inputs present now, in the system's order. */
    virtual juce::Array<ControllerWatch::ListedInput> list() = 0;

    /** Wires the controller found at start (none where the identifier is
        empty), before the watch begins. Message thread. */
    virtual void wireAtStart (const juce::String& identifier) = 0;

    /** Waits until every message that the wired input handed over before it
        went has reached the callback, or stopRequested is set; false only
        where that cannot be known and the wait went by time, or gave up. */
    virtual bool waitForLastDeliveries (const juce::String& identifier, const std::atomic<bool>& stopRequested) = 0;

    /** Unwires everything and closes every input; no call into the callback
        runs after it returns. Message thread, once the watch has ended. */
    virtual void stop() = 0;

    /** Where the system's announcements that inputs came or went are to be
        told, where this input hears them itself (Linux); nullptr for
        nowhere. Message thread, before the watch starts. */
    virtual void tellOfDevices (DeviceNotifications*) {}

    /** How many times the system refused messages for the tool because its
        input was full (Linux); 0 where the system does not say. Any thread. */
    virtual int getOverflows() const noexcept { return 0; }
};
