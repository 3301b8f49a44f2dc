// The inputs on Linux: JUCE's identifier of an input is "client-port", and
// the client's name comes from the sequencer.
#include "MidiInputList.h"

#include <alsa/asoundlib.h>
#include <map>

namespace
{
// libasound reports through this instead of writing to standard error.
void discardAlsaError (const char*, int, const char*, int, const char*, ...) {}
} // namespace

struct MidiInputList::Native
{
    Native()
    {
        // Before JUCE first opens the sequencer, which the set-up's first
        // look at the list does.
        snd_lib_error_set_handler (discardAlsaError);

        // Without a sequencer no names are read: no input can be listed then.
        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
            sequencer = nullptr;
        else
            snd_seq_set_client_name (sequencer, "Varnelo-QA input names");
    }

    ~Native()
    {
        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    juce::String clientName (int client) const
    {
        if (sequencer == nullptr)
            return {};

        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);

        // A client that has just gone has no name: its input is no controller.
        if (snd_seq_get_any_client_info (sequencer, client, info) < 0)
            return {};

        return juce::String::fromUTF8 (snd_seq_client_info_get_name (info));
    }

    snd_seq_t* sequencer = nullptr;
};

MidiInputList::MidiInputList()
    : native (std::make_unique<Native>())
{
}

MidiInputList::~MidiInputList() = default;

juce::Array<ControllerWatch::ListedInput> MidiInputList::list() const
{
    juce::Array<ControllerWatch::ListedInput> inputs;
    std::map<int, juce::String> names; // a device's ports share one look-up

    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        const auto client = device.identifier.upToFirstOccurrenceOf ("-", false, false);
        juce::String clientName;

        if (client.isNotEmpty() && client.containsOnly ("0123456789"))
        {
            const auto number = client.getIntValue();
            const auto known = names.find (number);
            clientName = known != names.end() ? known->second : (names[number] = native->clientName (number));
        }

        inputs.add ({ device, client, clientName });
    }

    return inputs;
}
