#pragma once

#include "ControllerInput.h"

#include <memory>

/** The controller's MIDI on Linux, read by the tool's own ALSA sequencer
    client.

    Wiring an input makes a port of the client's, named after the input,
    and subscribes it to the input; unwiring removes the port. The client
    reads on a thread of its own, blocking, from the kernel's largest input
    pool, and moves every event at once into a queue of the tool's own, so
    that a backlog in the tool never leaves the pool full; a second thread,
    the tool's MIDI thread, turns the events into messages (with ALSA's own
    decoder, a SysEx in several events joined) and hands them to the
    callback in the order they came. Where the sequencer still refuses
    events (one SysEx larger than the pool), the overflow is counted and the
    next message arrives.

    The client also reads the system's announcements of clients and ports
    that come and go, in the same queue, and tells the connection's device
    notifications of them: the tool has one client of the sequencer.

    The wait for an input's last messages sends an event from the client to
    itself, behind what the input handed over: the kernel stamps every event
    with the client that sent it, so no other client can make one that
    passes for it. Without a sequencer nothing is listed, and the client is
    opened at the first look that finds one.
*/
class SequencerInput final : public ControllerInput
{
public:
    /** The client's name, as the sequencer shows it. */
    static constexpr const char* clientName = "Varnelo-QA";

    /** The names of the thread that reads from the sequencer and of the one
        that hands the messages to the callback, for the system and a debugger. */
    static constexpr const char* readerThreadName = "Varnelo MIDI in";
    static constexpr const char* midiThreadName = "Varnelo MIDI";

    /** Opens the client if there is a sequencer; nothing reaches the
        callback before an input is wired. Message thread. */
    explicit SequencerInput (juce::MidiInputCallback& callback);

    /** Stops, if stop() has not run yet. Message thread. */
    ~SequencerInput() override;

    /** The inputs the sequencer lists now; opens the client first where
        the sequencer was missing so far. */
    juce::Array<ControllerWatch::ListedInput> list() override;

    /** Makes the client's port for the input and subscribes it; true once the
        port is there. A subscription that fails (an input held by another)
        leaves the input unheard, which mayBeHeard() tells. */
    bool wire (const juce::String& identifier) override;

    /** Removes the port wired to the input, and with it the subscription. */
    void unwire (const juce::String& identifier) override;

    /** False where the sequencer shows that the client's port for the input
        is not subscribed to it. */
    bool mayBeHeard (const juce::String& identifier) override;

    void wireAtStart (const juce::String& identifier) override;

    /** Sends the client's own marker behind the input's messages (again
        while the sequencer refuses it) and waits until the MIDI thread has
        passed it; false if it did not within 3 s. Watch thread. */
    bool waitForLastDeliveries (const juce::String& identifier, const std::atomic<bool>& stopRequested) override;

    /** Tells these notifications (nullptr: none) of the announcements from
        now on. Message thread, before the watch starts. */
    void tellOfDevices (DeviceNotifications* notifications) override;

    /** Removes every port, wakes and joins both threads and closes the client. */
    void stop() override;

    int getOverflows() const noexcept override;

private:
    struct Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (SequencerInput)
};
