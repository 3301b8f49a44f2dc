#include "SequencerDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One event the sequencer may deliver, as the tests write it.
struct Event
{
    enum class Type
    {
        controller,
        controller14,
        noteOn,
        noteOff,
        clock,
        sysEx, // bytes as they stand, in one event
        portStart, // a notification: no MIDI
        overflow // not an event: the kernel cleared what the queue held
    } type;

    std::vector<juce::uint8> bytes {};
};

// Each message as its bytes in hex, "B0 4B 7F".
std::vector<std::string> decodeAll (const std::vector<Event>& events)
{
    SequencerDecoder decoder;
    std::vector<juce::MidiMessage> messages;

    for (const auto& event : events)
    {
        if (event.type == Event::Type::overflow)
        {
            decoder.dropSysEx();
            continue;
        }

        snd_seq_event_t seq;
        snd_seq_ev_clear (&seq);
        auto bytes = event.bytes;

        // As the sequencer fills them in (ALSA's macros for this convert
        // their flags in ways the warnings refuse).
        switch (event.type)
        {
            case Event::Type::controller:
            case Event::Type::controller14:
                seq.type = event.type == Event::Type::controller ? SND_SEQ_EVENT_CONTROLLER : SND_SEQ_EVENT_CONTROL14;
                seq.data.control.param = bytes[0];
                seq.data.control.value = event.type == Event::Type::controller ? bytes[1] : (bytes[1] << 7) | bytes[2];
                break;
            case Event::Type::noteOn:
            case Event::Type::noteOff:
                seq.type = event.type == Event::Type::noteOn ? SND_SEQ_EVENT_NOTEON : SND_SEQ_EVENT_NOTEOFF;
                seq.data.note.note = bytes[0];
                seq.data.note.velocity = bytes[1];
                break;
            case Event::Type::clock:
                seq.type = SND_SEQ_EVENT_CLOCK;
                break;
            case Event::Type::sysEx:
                seq.type = SND_SEQ_EVENT_SYSEX;
                seq.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
                seq.data.ext.len = (unsigned int) bytes.size();
                seq.data.ext.ptr = bytes.data();
                break;
            case Event::Type::portStart:
                seq.type = SND_SEQ_EVENT_PORT_START;
                break;
            case Event::Type::overflow:
                break;
        }

        decoder.decode (seq, 1.5, messages);
    }

    std::vector<std::string> texts;

    for (const auto& message : messages)
    {
        EXPECT_EQ (message.getTimeStamp(), 1.5);
        texts.push_back (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase().toStdString());
    }

    return texts;
}
} // namespace

// What the tool's reader makes of the events the sequencer hands it: each
// message whole; a SysEx in parts joined; one cut short, or missing its
// start, makes nothing up.
TEST (SequencerDecoder, EachEventBecomesTheMessagesItCarries)
{
    using T = Event::Type;

    struct Case
    {
        const char* what;
        std::vector<Event> events;
        std::vector<std::string> expected;
    };

    const Case cases[] = {
        { "a controller change", { { T::controller, { 75, 127 } } }, { "B0 4B 7F" } },
        { "a note on and its note off", { { T::noteOn, { 64, 100 } }, { T::noteOff, { 64, 0 } } }, { "90 40 64", "80 40 00" } },
        { "a 14-bit controller: two changes", { { T::controller14, { 7, 0x12, 0x34 } } }, { "B0 07 12", "B0 27 34" } },
        { "a clock tick", { { T::clock } }, { "F8" } },
        { "a notification: nothing", { { T::portStart } }, {} },
        { "a SysEx in one event", { { T::sysEx, { 0xf0, 0x7d, 0x01, 0x02, 0xf7 } } }, { "F0 7D 01 02 F7" } },
        { "a SysEx in three events: one message",
          { { T::sysEx, { 0xf0, 0x7d } }, { T::sysEx, { 0x01, 0x02 } }, { T::sysEx, { 0x03, 0xf7 } } },
          { "F0 7D 01 02 03 F7" } },
        { "a clock between a SysEx's parts comes as it comes",
          { { T::sysEx, { 0xf0, 0x7d } }, { T::clock }, { T::sysEx, { 0x01, 0xf7 } } },
          { "F8", "F0 7D 01 F7" } },
        { "a SysEx cut short by a controller change: the change alone, its data no message",
          { { T::sysEx, { 0xf0, 0x7d, 0x01 } }, { T::controller, { 75, 127 } }, { T::sysEx, { 0x4b, 0x7f, 0xf7 } } },
          { "B0 4B 7F" } },
        { "the rest of a SysEx whose start was lost: nothing", { { T::sysEx, { 0x4b, 0x7f, 0xf7 } } }, {} },
        { "a SysEx cleared by an overflow halfway: nothing",
          { { T::sysEx, { 0xf0, 0x7d, 0x01 } }, { T::overflow }, { T::sysEx, { 0x02, 0xf7 } } },
          {} },
        { "a SysEx started again before its end: the second",
          { { T::sysEx, { 0xf0, 0x7d, 0x01 } }, { T::sysEx, { 0xf0, 0x7d, 0x02, 0xf7 } } },
          { "F0 7D 02 F7" } },
        { "two SysEx messages in one event", { { T::sysEx, { 0xf0, 0x01, 0xf7, 0xf0, 0x02, 0xf7 } } }, { "F0 01 F7", "F0 02 F7" } },
    };

    for (const auto& test : cases)
        EXPECT_EQ (decodeAll (test.events), test.expected) << test.what;
}
