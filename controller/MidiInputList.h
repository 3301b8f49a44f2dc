#pragma once

#include "ControllerWatch.h"

#include <memory>

/** The system's MIDI inputs, each with the sequencer client that owns it, as
    the watch needs them to tell which is the controller.

    Linux: the ALSA sequencer's list, read through a client of its own,
    opened again at each look while the sequencer is missing; libasound's
    own error messages are kept off the terminal. Elsewhere: JUCE's list.
*/
class MidiInputList final
{
public:
    /** Opens what it reads the list with. Message thread. */
    MidiInputList();

    /** Message thread, once nothing lists inputs any more. */
    ~MidiInputList();

    /** The inputs present now, in the system's order. One thread at a time. */
    juce::Array<ControllerWatch::ListedInput> list();

private:
    struct Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (MidiInputList)
};
