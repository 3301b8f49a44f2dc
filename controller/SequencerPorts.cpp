/*
 * Walks the ALSA sequencer's clients, and the ports of each, to collect readable inputs, and turns
 * an identifier made there back into an address. The two functions share only the text form,
 * client number, dash, port number, so both must change together.
 */
#include "SequencerPorts.h"

namespace SequencerPorts
{
juce::Array<ControllerWatch::ListedInput> listInputs (snd_seq_t* sequencer, int ownClient)
{
    juce::Array<ControllerWatch::ListedInput> inputs;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    // Both records live on this function's stack: they need no free and must not outlive the call.
    snd_seq_client_info_alloca (&clientInfo);
    snd_seq_port_info_alloca (&portInfo);
    // The query moves to the next number above the one held, so -1 lets client 0 come first.
    snd_seq_client_info_set_client (clientInfo, -1);

    while (snd_seq_query_next_client (sequencer, clientInfo) >= 0)
    {
        const auto client = snd_seq_client_info_get_client (clientInfo);

        // The system's timer and announcements are no MIDI input.
        if (client == SND_SEQ_CLIENT_SYSTEM || client == ownClient)
            continue;

        const auto clientName = juce::String::fromUTF8 (snd_seq_client_info_get_name (clientInfo));
        snd_seq_port_info_set_client (portInfo, client);
        // Without this the search would go on from the previous client's last port.
        snd_seq_port_info_set_port (portInfo, -1);

        while (snd_seq_query_next_port (sequencer, portInfo) >= 0)
        {
            constexpr unsigned int readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            const auto capability = snd_seq_port_info_get_capability (portInfo);

            if ((capability & readable) != readable || (capability & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;

            juce::MidiDeviceInfo device;
            device.name = juce::String::fromUTF8 (snd_seq_port_info_get_name (portInfo));
            device.identifier = juce::String (client) + "-" + juce::String (snd_seq_port_info_get_port (portInfo));
            inputs.add ({ device, juce::String (client), clientName });
        }
    }

    return inputs;
}

bool addressOf (const juce::String& identifier, snd_seq_addr_t& address)
{
    const auto client = identifier.upToFirstOccurrenceOf ("-", false, false);
    const auto port = identifier.fromFirstOccurrenceOf ("-", false, false);
    // Three digits at most cannot overflow getIntValue. "20" leaves the port empty and "20-0-1"
    // leaves "0-1", so both fail.
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.length() <= 3 && s.containsOnly ("0123456789"); };

    // Above 255 the casts below would wrap, 256 to 0; on failure address stays untouched.
    if (! isNumber (client) || ! isNumber (port) || client.getIntValue() > 255 || port.getIntValue() > 255)
        return false;

    address.client = (unsigned char) client.getIntValue();
    address.port = (unsigned char) port.getIntValue();
    return true;
}
} // namespace SequencerPorts
