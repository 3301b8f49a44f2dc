#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <alsa/asoundlib.h>
#include <vector>

/** Turns the ALSA sequencer's events into MIDI messages, with ALSA's own
    decoder: each message whole, with its status byte. A SysEx that comes in
    several events (as the kernel's USB MIDI driver sends a long one, or a
    controller in parts) is handed on once its end is in; nothing is made of
    one cut short by another message or missing its start, and a real-time
    message between its parts is handed on as it comes. Linux only; used by
    one thread at a time (the tool's sequencer reader).
*/
class SequencerDecoder final
{
public:
    /** Throws std::bad_alloc where ALSA's decoder cannot be made. */
    SequencerDecoder();
    ~SequencerDecoder();

    /** Appends to messages those this event carries, stamped with this time
        in seconds: one, several (a 14-bit controller is two) or none (an
        event that is no MIDI message, or part of an unfinished SysEx). */
    void decode (const snd_seq_event_t& event, double time, std::vector<juce::MidiMessage>& messages);

    /** Forgets a SysEx under way: what came between its parts was lost. */
    void dropSysEx();

private:
    void takeSysEx (const juce::uint8* data, unsigned int size, double time, std::vector<juce::MidiMessage>& messages);

    snd_midi_event_t* decoder = nullptr;
    std::vector<juce::uint8> sysEx;
    bool inSysEx = false;

    JUCE_DECLARE_NON_COPYABLE (SequencerDecoder)
};
