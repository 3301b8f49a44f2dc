#pragma once

#include "ControllerWatch.h"

#include <alsa/asoundlib.h>

/** The ALSA sequencer's MIDI inputs as the watch needs them: every port that
    others may subscribe to read from, named "client-port" as JUCE names
    them, with the name of the client that owns it (the kernel names a USB
    MIDI device's client after the device). Linux only.
*/
namespace SequencerPorts
{
/** The inputs the sequencer lists now, in its order (by client, then port),
    leaving out the system's own client and the client ownClient (the
    caller's own; -1 for none). Any thread that may use the handle. */
juce::Array<ControllerWatch::ListedInput> listInputs (snd_seq_t* sequencer, int ownClient);

/** The sequencer address of an identifier "client-port"; false where it
    names none. Any thread. */
bool addressOf (const juce::String& identifier, snd_seq_addr_t& address);
} // namespace SequencerPorts
