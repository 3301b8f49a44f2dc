// The inputs on Linux: JUCE's identifier of an input is "client-port", and
// the client's name comes from the sequencer.
#include "MidiInputList.h"

#include <alsa/asoundlib.h>
#include <map>
#include <unistd.h>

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
        openIfMissing();
    }

    ~Native()
    {
        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    // Without a sequencer no names are read: no input can be listed then.
    // Tried again at each look, quietly, until the sequencer is there.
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

        // Where the markers come from; nobody subscribes to it.
        markerPort = snd_seq_create_simple_port (sequencer, "markers", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);
        return true;
    }

    juce::String clientName (int client) const
    {
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);

        // A client that has just gone has no name: its input is no controller.
        if (snd_seq_get_any_client_info (sequencer, client, info) < 0)
            return {};

        return juce::String::fromUTF8 (snd_seq_client_info_get_name (info));
    }

    // Whether a client was opened by a thread of this process. The kernel
    // gives a client the id of the thread that opened it, not the process's:
    // JUCE opens its client on whichever thread first needs it (the watch
    // thread, where no input was open before).
    bool isOfThisProcess (int client) const
    {
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);

        if (snd_seq_get_any_client_info (sequencer, client, info) < 0)
            return false;

        const auto thread = snd_seq_client_info_get_pid (info);
        return thread > 0 && access (("/proc/self/task/" + std::to_string (thread)).c_str(), F_OK) == 0;
    }

    // The first port of this process subscribed to read from the port, as the
    // sequencer lists its subscribers. JUCE subscribes a port of its own
    // client to the input it opens, and says nothing when that fails.
    bool findReader (int client, int port, snd_seq_addr_t& reader) const
    {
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

            const auto& subscriber = *snd_seq_query_subscribe_get_addr (query);

            if (isOfThisProcess (subscriber.client))
            {
                reader = subscriber;
                return true;
            }
        }
    }

    // Only to a port that is still there and still this process's: the one
    // recorded may have been closed since, with the input's wiring.
    bool sendSysEx (const snd_seq_addr_t& destination, const juce::MemoryBlock& sysEx) const
    {
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca (&info);

        if (snd_seq_get_any_port_info (sequencer, destination.client, destination.port, info) < 0 || ! isOfThisProcess (destination.client))
            return false;

        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        snd_seq_ev_set_source (&event, markerPort);
        snd_seq_ev_set_dest (&event, destination.client, destination.port);
        snd_seq_ev_set_direct (&event);
        // As snd_seq_ev_set_sysex does, on an event cleared already.
        event.type = SND_SEQ_EVENT_SYSEX;
        event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
        event.data.ext.len = (unsigned int) sysEx.getSize();
        event.data.ext.ptr = const_cast<void*> (sysEx.getData());
        return snd_seq_event_output_direct (sequencer, &event) >= 0;
    }

    snd_seq_t* sequencer = nullptr;
    int markerPort = -1;
    std::map<juce::String, snd_seq_addr_t> readers; // by the identifier of the input each reads
};

MidiInputList::MidiInputList()
    : native (std::make_unique<Native>())
{
}

MidiInputList::~MidiInputList() = default;

juce::Array<ControllerWatch::ListedInput> MidiInputList::list()
{
    juce::Array<ControllerWatch::ListedInput> inputs;
    std::map<int, juce::String> names; // a device's ports share one look-up
    const auto canName = native->openIfMissing();

    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        const auto client = partOf (device.identifier, false);
        juce::String clientName;

        if (client >= 0 && canName)
        {
            const auto known = names.find (client);
            clientName = known != names.end() ? known->second : (names[client] = native->clientName (client));
        }

        inputs.add ({ device, client >= 0 ? juce::String (client) : juce::String(), clientName });
    }

    return inputs;
}

bool MidiInputList::mayBeHeard (const juce::String& identifier)
{
    const auto client = partOf (identifier, false), port = partOf (identifier, true);

    if (! native->openIfMissing() || client < 0 || port < 0)
        return true;

    snd_seq_addr_t reader {};

    if (! native->findReader (client, port, reader))
        return false;

    native->readers[identifier] = reader;
    return true;
}

bool MidiInputList::sendMarker (const juce::String& identifier, const juce::MemoryBlock& sysEx)
{
    const auto reader = native->readers.find (identifier);
    return native->sequencer != nullptr && reader != native->readers.end() && native->sendSysEx (reader->second, sysEx);
}
