/*
 * Opens a sequencer client, subscribes its one port to the port the identifier names, and sorts
 * what arrives into running totals. No thread reads the events: they wait in the client's input
 * pool until readArrived takes them out. The totals are never reset, so they cover the tap's whole
 * life.
 */
#include "SequencerTap.h"

#include <alsa/asoundlib.h>
#include <cstdlib>

SequencerTap::SequencerTap (const std::string& identifier)
{
    const auto dash = identifier.find ('-');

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

    // atoi stops at the dash: "24-0" gives client 24, then port 0 from the character after it.
    listening = port >= 0
                && snd_seq_connect_from (sequencer, port, std::atoi (identifier.c_str()), std::atoi (identifier.c_str() + dash + 1)) == 0;
}

SequencerTap::~SequencerTap()
{
    if (sequencer != nullptr)
        snd_seq_close (sequencer);
}

namespace
{
// A channel message as its status byte and two data bytes, 0xSSDDDD.
std::uint32_t packed (unsigned status, unsigned data1, unsigned data2)
{
    // CC 75 at 127 on channel 1 packs to 0xb04b7f; the masks keep one data byte from spilling into
    // the next.
    return (std::uint32_t) (status << 16 | (data1 & 127) << 8 | (data2 & 127));
}
} // namespace

const SequencerTap::Counts& SequencerTap::readArrived()
{
    for (;;)
    {
        if (sequencer == nullptr)
            return counts;

        snd_seq_event_t* event = nullptr;
        const auto result = snd_seq_event_input (sequencer, &event);

        // The input pool overran and events were lost; the flag stays set, and reading goes on
        // with what still waits.
        if (result == -ENOSPC)
        {
            counts.overflow = true;
            continue;
        }

        // The client is non-blocking, so an empty queue gives a negative result, the usual way
        // out.
        if (result < 0 || event == nullptr)
            return counts;

        if (event->type == SND_SEQ_EVENT_CONTROLLER)
        {
            const auto& control = event->data.control;
            counts.messages.push_back (packed (0xb0u | (control.channel & 15u), control.param, (unsigned) control.value));
            ++counts.controllers[control.param & 127];
            counts.last = (int) (control.param & 127);
        }
        else if (event->type == SND_SEQ_EVENT_NOTEON || event->type == SND_SEQ_EVENT_NOTEOFF)
        {
            const auto& note = event->data.note;
            const auto isOn = event->type == SND_SEQ_EVENT_NOTEON;
            counts.messages.push_back (packed ((isOn ? 0x90u : 0x80u) | (note.channel & 15u), note.note, note.velocity));

            // Velocity 0 makes a note-on a note-off in MIDI: it stays in the messages but is not
            // counted here.
            if (isOn && note.velocity > 0)
                ++counts.noteOns[note.note & 127];
        }
    }
}
