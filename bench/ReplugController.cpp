#include "ReplugController.h"
#include "ControllerDescription.h"

#include <alsa/asoundlib.h>

ReplugController::ReplugController()
{
    // Non-blocking: a receiver with a full queue makes a send fail instead of
    // holding up the benchmark's clock.
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
    {
        sequencer = nullptr;
        return;
    }

    snd_seq_set_client_name (sequencer, "Varnelo benchmark controller");
}

ReplugController::~ReplugController()
{
    if (sequencer != nullptr)
        snd_seq_close (sequencer);
}

bool ReplugController::plugIn()
{
    if (sequencer == nullptr || port >= 0)
        return false;

    port = snd_seq_create_simple_port (sequencer,
                                       ControllerDescription::name,
                                       SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return port >= 0;
}

void ReplugController::unplug()
{
    if (sequencer != nullptr && port >= 0)
        snd_seq_delete_simple_port (sequencer, port);

    port = -1;
}

void ReplugController::sendControllerMessage (int controller, int value)
{
    if (sequencer == nullptr || port < 0)
        return;

    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    // Filled in by hand: ALSA's snd_seq_ev_set_controller clears the length
    // bits with a signed mask, which the warnings of the tool's builds reject.
    // Cleared, the event already has a fixed length.
    event.type = SND_SEQ_EVENT_CONTROLLER;
    event.data.control.channel = 0;
    event.data.control.param = (unsigned int) controller;
    event.data.control.value = value;
    snd_seq_ev_set_source (&event, port);
    snd_seq_ev_set_subs (&event);
    snd_seq_ev_set_direct (&event);

    // A message the sequencer refuses is simply not heard; the next one follows within a millisecond.
    snd_seq_event_output_direct (sequencer, &event);
}

std::vector<ReplugController::Address> ReplugController::receivers() const
{
    if (sequencer == nullptr || port < 0)
        return {};

    return subscribersOf ({ snd_seq_client_id (sequencer), port });
}

std::vector<ReplugController::Address> ReplugController::subscribersOf (const Address& address) const
{
    std::vector<Address> found;

    if (sequencer == nullptr || address.client < 0 || address.port < 0)
        return found;

    snd_seq_addr_t root {};
    root.client = (unsigned char) address.client;
    root.port = (unsigned char) address.port;

    snd_seq_query_subscribe_t* query = nullptr;
    snd_seq_query_subscribe_alloca (&query);
    snd_seq_query_subscribe_set_root (query, &root);
    snd_seq_query_subscribe_set_type (query, SND_SEQ_QUERY_SUBS_READ);
    snd_seq_query_subscribe_set_index (query, 0);

    while (snd_seq_query_port_subscribers (sequencer, query) >= 0)
    {
        const auto* subscriber = snd_seq_query_subscribe_get_addr (query);
        found.push_back ({ subscriber->client, subscriber->port });
        snd_seq_query_subscribe_set_index (query, snd_seq_query_subscribe_get_index (query) + 1);
    }

    return found;
}

bool ReplugController::exists (const Address& address) const
{
    if (sequencer == nullptr)
        return false;

    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);
    return snd_seq_get_any_port_info (sequencer, address.client, address.port, info) >= 0;
}
