// The inputs on Linux, as the sequencer lists them.
#include "MidiInputList.h"
#include "SequencerPorts.h"

namespace
{
// libasound reports through this instead of writing to standard error.
void discardAlsaError (const char*, int, const char*, int, const char*, ...) {}
} // namespace

struct MidiInputList::Native
{
    Native()
    {
        snd_lib_error_set_handler (discardAlsaError);
        openIfMissing();
    }

    ~Native()
    {
        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    // Without a sequencer no input can be listed. Tried again at each look,
    // quietly, until the sequencer is there.
    bool openIfMissing()
    {
        if (sequencer != nullptr)
            return true;

        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        {
            sequencer = nullptr;
            return false;
        }

        snd_seq_set_client_name (sequencer, "Varnelo-QA input names");
        return true;
    }

    snd_seq_t* sequencer = nullptr;
};

MidiInputList::MidiInputList()
    : native (std::make_unique<Native>())
{
}

MidiInputList::~MidiInputList() = default;

juce::Array<ControllerWatch::ListedInput> MidiInputList::list()
{
    if (! native->openIfMissing())
        return {};

    return SequencerPorts::listInputs (native->sequencer, snd_seq_client_id (native->sequencer));
}
