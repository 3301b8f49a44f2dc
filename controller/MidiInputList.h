#pragma once

#include "ControllerWatch.h"

#include <memory>

/** The system's MIDI inputs, each with the sequencer client that owns it, as
    the watch needs them to tell which is the controller, and what the
    sequencer shows of who reads them.

    Linux: JUCE's list, with each client's name read from the sequencer
    through a handle of its own (JUCE names an input by its port alone). The
    handle is opened again at each look while the sequencer is missing, so a
    sequencer whose modules load late (with the first USB MIDI device, on a
    machine with no sound card) is found once it is there. While it lives,
    libasound's own error messages are kept off the terminal: the tool writes
    no log, and without a sequencer libasound would print one line at every
    look at the list. Elsewhere: JUCE's list alone.
*/
class MidiInputList final : public ControllerWatch::Hearing
{
public:
    /** Opens what it reads the list with. Message thread, before anything else
        of the tool uses the system's MIDI. */
    MidiInputList();

    /** Message thread, once nothing lists inputs any more. */
    ~MidiInputList() override;

    /** The inputs present now, in the system's order. One thread at a time. */
    juce::Array<ControllerWatch::ListedInput> list();

    /** False only where the system shows that no port of this process is
        subscribed to the input any more (an open whose subscription failed
        or died); true where it cannot tell. The port of this process found
        reading the input is kept for sendMarker. One thread at a time. */
    bool mayBeHeard (const juce::String& identifier) override;

    /** Sends these bytes as one SysEx message straight to the port of this
        process last found reading the input, behind every message that the
        input handed to that port before: true if it was sent. Linux only;
        false elsewhere. One thread at a time. */
    bool sendMarker (const juce::String& identifier, const juce::MemoryBlock& sysEx);

    /** The JUCE identifier of an input of this list's own that never sends
        anything to those who read it, or empty where there is none (Linux
        only). One thread at a time. */
    juce::String silentInputIdentifier();

private:
    struct Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (MidiInputList)
};
