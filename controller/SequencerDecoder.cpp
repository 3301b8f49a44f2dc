#include "SequencerDecoder.h"

#include <new>

SequencerDecoder::SequencerDecoder()
{
    // The size is that of the encoder's buffer, which this never uses.
    if (snd_midi_event_new (16, &decoder) < 0)
        throw std::bad_alloc();

    // Every message whole, with its status byte.
    snd_midi_event_no_status (decoder, 1);
}

SequencerDecoder::~SequencerDecoder()
{
    snd_midi_event_free (decoder);
}

void SequencerDecoder::decode (const snd_seq_event_t& event, double time, std::vector<juce::MidiMessage>& messages)
{
    if (event.type == SND_SEQ_EVENT_SYSEX)
        return takeSysEx (static_cast<const juce::uint8*> (event.data.ext.ptr), event.data.ext.len, time, messages);

    juce::uint8 bytes[16];
    const auto size = snd_midi_event_decode (decoder, bytes, sizeof (bytes), &event);

    // One event may stand for several messages (a 14-bit controller, a
    // parameter number); one that is no MIDI (a notification) for none.
    for (long i = 0; i < size;)
    {
        const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (bytes[i]);

        if (bytes[i] < 0x80 || i + length > size)
            break;

        // A status byte ends a SysEx: one left unfinished is dropped.
        if (bytes[i] < 0xf8)
            dropSysEx();

        messages.push_back (juce::MidiMessage (bytes + i, length, time));
        i += length;
    }
}

void SequencerDecoder::takeSysEx (const juce::uint8* data, unsigned int size, double time, std::vector<juce::MidiMessage>& messages)
{
    for (unsigned int i = 0; i < size; ++i)
    {
        const auto byte = data[i];

        if (byte == 0xf0)
        {
            sysEx.assign (1, byte);
            inSysEx = true;
        }
        else if (! inSysEx)
        {
            continue;
        }
        else if (byte == 0xf7)
        {
            sysEx.push_back (byte);
            messages.push_back (juce::MidiMessage (sysEx.data(), (int) sysEx.size(), time));
            dropSysEx();
        }
        else if (byte >= 0xf8)
        {
            messages.push_back (juce::MidiMessage ((int) byte, time));
        }
        else if (byte >= 0x80)
        {
            dropSysEx();
        }
        else
        {
            sysEx.push_back (byte);
        }
    }
}

void SequencerDecoder::dropSysEx()
{
    sysEx.clear();
    inSysEx = false;
}
