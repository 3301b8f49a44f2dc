/*
 * Holds ControllerMapping::interpret to a table of messages and their expected meanings, then to
 * messages that must mean nothing. The helpers build the messages, and each row spells out the
 * display text, control, index, action and amount. The rows sit on and just outside the edges of
 * the mapped ranges, such as notes 51 and 52 or controllers 29 and 30, so a range that is off by
 * one fails.
 */
#include "ControllerMapping.h"

#include <gtest/gtest.h>

namespace
{
using Control = ControllerDescription::Kind;
using Action = ControllerMapping::Action;

// One message and every field its meaning must have. A controller or note that maps to nothing
// still has its text, but with no control, no action and zeros.
struct MappingCase
{
    juce::MidiMessage message;
    const char* text;
    Control control;
    // Counted from 0 within its kind, not always in step with the number sent: CC 36 is button 6
    // but CC 43 is button 7, and the pads start at note 64 for 0, then note 60 for 4, 56 for 8 and
    // 52 for 12.
    int index;
    Action action;
    int amount; // in the device's units: a fader's controller value, an encoder's steps
};

// The channel must make no difference: the rows on channels 16 and 9 expect the same kind of
// meaning as those on channel 1.
juce::MidiMessage cc (int number, int value, int channel = 1) { return juce::MidiMessage::controllerEvent (channel, number, value); }
// With velocity 0 this is still sent as a note-on, yet it must read as a release: note 55 at 0 is
// expected as "Note 55: OFF".
juce::MidiMessage on (int note, int velocity = 100) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0); }

// Written out from the device's mapping, never computed with the tool's own
// formulas.
const MappingCase mappingCases[] = {
    { cc (30, 127), "CC 30: 127", Control::ccButton, 0, Action::press, 0 },
    { cc (30, 126), "CC 30: 126", Control::ccButton, 0, Action::release, 0 },
    { cc (36, 0), "CC 36: 0", Control::ccButton, 6, Action::release, 0 },
    { cc (43, 127), "CC 43: 127", Control::ccButton, 7, Action::press, 0 },
    { cc (37, 127, 16), "CC 37: 127", Control::zeroButton, 0, Action::press, 0 },
    { cc (39, 127), "CC 39: 127", Control::bracketButton, 0, Action::press, 0 },
    { cc (42, 1), "CC 42: 1", Control::bracketButton, 3, Action::release, 0 },
    { cc (73, 0), "CC 73: 0", Control::horizontalFader, 0, Action::moveTo, 0 },
    { cc (73, 127), "CC 73: 127", Control::horizontalFader, 0, Action::moveTo, 127 },
    { cc (73, 64), "CC 73: 64", Control::horizontalFader, 0, Action::moveTo, 64 },
    { cc (74, 1), "CC 74: 1", Control::verticalFader, 0, Action::moveTo, 1 },
    { cc (75, 127), "CC 75: 127", Control::encoder, 0, Action::step, 1 },
    { cc (78, 126), "CC 78: 126", Control::encoder, 3, Action::step, -1 },
    { cc (76, 0, 9), "CC 76: 0", Control::encoder, 1, Action::step, -1 },
    { cc (38, 127), "CC 38: 127", Control::none, 0, Action::none, 0 },
    { cc (29, 127), "CC 29: 127", Control::none, 0, Action::none, 0 },
    { cc (44, 127), "CC 44: 127", Control::none, 0, Action::none, 0 },
    { cc (72, 5), "CC 72: 5", Control::none, 0, Action::none, 0 },
    { cc (79, 127), "CC 79: 127", Control::none, 0, Action::none, 0 },
    { on (64), "Note 64: ON", Control::pad, 0, Action::press, 0 },
    { on (67), "Note 67: ON", Control::pad, 3, Action::press, 0 },
    { on (60), "Note 60: ON", Control::pad, 4, Action::press, 0 },
    { on (63, 1), "Note 63: ON", Control::pad, 7, Action::press, 0 },
    { off (56), "Note 56: OFF", Control::pad, 8, Action::release, 0 },
    { on (52), "Note 52: ON", Control::pad, 12, Action::press, 0 },
    { on (55, 0), "Note 55: OFF", Control::pad, 15, Action::release, 0 },
    { on (51), "Note 51: ON", Control::none, 0, Action::none, 0 },
    { on (68), "Note 68: ON", Control::none, 0, Action::none, 0 },
};
} // namespace

TEST (ControllerMapping, EachMessageMeansWhatTheDeviceSays)
{
    for (const auto& c : mappingCases)
    {
        // Names the failing row, as all the rows share the same checks.
        SCOPED_TRACE (c.text);
        const auto meaning = ControllerMapping::interpret (c.message);

        EXPECT_EQ (meaning.text, c.text);
        EXPECT_EQ (meaning.control, c.control);
        EXPECT_EQ (meaning.index, c.index);
        EXPECT_EQ (meaning.action, c.action);
        // An encoder steps by 1 at value 127 and by -1 at the other values tried, 126 and 0; a
        // fader's amount is the value itself.
        EXPECT_EQ (meaning.amount, c.amount);
    }
}

// Unlike an unmapped controller or note, which keeps its text, these must give an empty text as
// well as no action.
TEST (ControllerMapping, OtherMessagesMeanNothing)
{
    const juce::uint8 sysex[] = { 0x01, 0x02 };
    // A control change for the mapped controller 30, cut off before its value: it must be ignored,
    // not taken for a press or a release.
    const juce::uint8 truncated[] = { 0xb0, 30 };
    const juce::MidiMessage others[] = {
        juce::MidiMessage::programChange (1, 5),
        juce::MidiMessage::pitchWheel (1, 1000),
        juce::MidiMessage::aftertouchChange (1, 64, 10),
        juce::MidiMessage::channelPressureChange (1, 20),
        juce::MidiMessage::createSysExMessage (sysex, 2),
        juce::MidiMessage::midiClock(),
        juce::MidiMessage (truncated, 2),
    };

    for (const auto& message : others)
    {
        const auto meaning = ControllerMapping::interpret (message);
        EXPECT_TRUE (meaning.text.isEmpty()) << meaning.text;
        EXPECT_EQ (meaning.action, Action::none);
    }
}
