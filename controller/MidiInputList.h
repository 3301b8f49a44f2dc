#pragma once

#include "ControllerWatch.h"

#include <memory>

/** The system's MIDI inputs, each with the sequencer client that owns it, as
    the watch needs them to tell which is the controller.

    Linux: JUCE's list, with each client's name read from the sequencer
    through a handle of its own (JUCE names an input by its port alone).
    While it lives, libasound's own error messages are kept off the terminal:
    the tool writes no log, and without a sequencer libasound would print one
    line at every look at the list. Elsewhere: JUCE's list alone.
*/
class MidiInputList final
{
public:
    /** Opens what it reads the list with. Message thread, before anything else
        of the tool uses the system's MIDI. */
    MidiInputList();

    /** Message thread, once nothing lists inputs any more. */
    ~MidiInputList();

    /** The inputs present now, in the system's order. One thread at a time. */
    juce::Array<ControllerWatch::ListedInput> list() const;

    /** False only where the system shows that nothing of this process is
        subscribed to the input any more (an open whose subscription failed
        or died); true where it cannot tell. One thread at a time. */
    bool mayBeHeard (const juce::String& identifier) const;

private:
    struct Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (MidiInputList)
};
