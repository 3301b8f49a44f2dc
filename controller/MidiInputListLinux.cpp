// The inputs on Linux: JUCE's identifier of an input is "client-port", and
// the client's name comes from the sequencer.
#include "MidiInputList.h"

#include <alsa/asoundlib.h>
#include <map>

namespace
{
// libasound reports through this instead of writing to standard error.
void discardAlsaError (const char*, int, const char*, int, const char*, ...) {}

// A number of JUCE's identifier "client-port", or -1 where it has none.
int partOf (const juce::String& identifier, bool port)
{
    const auto part = port ? identifier.fromFirstOccurrenceOf ("-", false, false)
                           : identifier.upToFirstOccurrenceOf ("-", false, false);
    return part.isNotEmpty() && part.containsOnly ("0123456789") ? part.getIntValue() : -1;
}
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

    // The process that owns a client; -1 where the kernel does not say.
    int pidOf (int client) const
    {
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);
        return snd_seq_get_any_client_info (sequencer, client, info) < 0 ? -1 : snd_seq_client_info_get_pid (info);
    }

    // Whether a client of this process reads from the port. JUCE subscribes
    // its own client to the port it opens, and says nothing when that fails.
    bool isReadByThisProcess (int client, int port) const
    {
        const auto self = pidOf (snd_seq_client_id (sequencer));

        if (self <= 0)
            return true;

        snd_seq_query_subscribe_t* query = nullptr;
        snd_seq_query_subscribe_alloca (&query);
        snd_seq_addr_t root { (unsigned char) client, (unsigned char) port };
        snd_seq_query_subscribe_set_root (query, &root);
        snd_seq_query_subscribe_set_type (query, SND_SEQ_QUERY_SUBS_READ);

        for (int index = 0;; ++index)
        {
            snd_seq_query_subscribe_set_index (query, index);

            if (snd_seq_query_port_subscribers (sequencer, query) < 0)
                return false;

            if (pidOf (snd_seq_query_subscribe_get_addr (query)->client) == self)
                return true;
        }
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
        const auto client = partOf (device.identifier, false);
        juce::String clientName;

        if (client >= 0)
        {
            const auto known = names.find (client);
            clientName = known != names.end() ? known->second : (names[client] = native->clientName (client));
        }

        inputs.add ({ device, client >= 0 ? juce::String (client) : juce::String(), clientName });
    }

    return inputs;
}

bool MidiInputList::mayBeHeard (const juce::String& identifier) const
{
    const auto client = partOf (identifier, false), port = partOf (identifier, true);

    if (native->sequencer == nullptr || client < 0 || port < 0)
        return true;

    return native->isReadByThisProcess (client, port);
}
