/*
 * Subscribes a client of its own to one sequencer port and tallies the controller changes and
 * notes delivered there. The constructor opens the client and connects it; events then wait in the
 * client's input pool until readArrived() drains them on the caller's thread. Totals build up over
 * successive calls, and the returned reference shows later additions too.
 */
#include "SequencerTap.h"

#include <alsa/asoundlib.h>
#include <cstdlib>

SequencerTap::SequencerTap (const std::string& identifier)
{
    const auto dash = identifier.find ('-');

    // Non-blocking mode lets readArrived() return once the queue is empty, instead of waiting for
    // another event.
    if (dash == std::string::npos
        || snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
    {
        sequencer = nullptr;
        return;
    }

    snd_seq_set_client_name (sequencer, "Varnelo-QA test tap");

    // Room for everything a check sends before it asks.
    snd_seq_set_client_pool_input (sequencer, 2000);
    const auto port = snd_seq_create_simple_port (sequencer, "tap", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);

    // For "20-1", the first atoi stops at the dash and gives client 20; the second starts after it
    // and gives port 1.
    listening = port >= 0
                && snd_seq_connect_from (sequencer, port, std::atoi (identifier.c_str()), std::atoi (identifier.c_str() + dash + 1)) == 0;
}

SequencerTap::~SequencerTap()
{
    if (sequencer != nullptr)
        snd_seq_close (sequencer);
}

const SequencerTap::Counts& SequencerTap::readArrived()
{
    for (;;)
    {
        if (sequencer == nullptr)
            return counts;

        snd_seq_event_t* event = nullptr;
        const auto result = snd_seq_event_input (sequencer, &event);

        // The input pool overran and events were lost, but reading goes on, so the totals are a
        // lower bound.
        if (result == -ENOSPC)
        {
            counts.overflow = true;
            continue;
        }

        if (result < 0 || event == nullptr)
            return counts;

        // Controller 77 at value 127 on channel 0 packs to 0xB04D7F.
        const auto message = [] (unsigned status, unsigned data1, unsigned data2) { return (std::uint32_t) (status << 16 | (data1 & 127) << 8 | (data2 & 127)); };

        if (event->type == SND_SEQ_EVENT_CONTROLLER)
            counts.messages.push_back (message (0xb0u | (event->data.control.channel & 15u), event->data.control.param, (unsigned) event->data.control.value));
        else if (event->type == SND_SEQ_EVENT_NOTEON || event->type == SND_SEQ_EVENT_NOTEOFF)
            counts.messages.push_back (message ((event->type == SND_SEQ_EVENT_NOTEON ? 0x90u : 0x80u) | (event->data.note.channel & 15u), event->data.note.note, event->data.note.velocity));

        if (event->type == SND_SEQ_EVENT_CONTROLLER || event->type == SND_SEQ_EVENT_NOTEON || event->type == SND_SEQ_EVENT_NOTEOFF)
            ++counts.channelMessages;

        if (event->type == SND_SEQ_EVENT_CONTROLLER)
        {
            ++counts.controllers[event->data.control.param & 127];
            counts.last = (int) (event->data.control.param & 127);
        }
        else if (event->type == SND_SEQ_EVENT_NOTEON && event->data.note.velocity > 0)
        {
            // A note-on with velocity 0 means note-off in MIDI, so it counts only as a channel
            // message.
            ++counts.noteOns[event->data.note.note & 127];
        }
    }
}
