/*
 * Feeds MIDI messages straight into the panel's input callback and checks the label, the control
 * each message drives and that the other controls stay as they were. A table of cases is turned
 * into messages one row at a time; each row takes a snapshot, sends its message, waits for the
 * posted updates and then compares. One panel serves the whole table, so the order of the rows
 * matters. A separate test sends kinds of message the panel must ignore.
 */
#include "PanelState.h"

#include <gtest/gtest.h>

namespace
{
// Note-on and note-off are kept apart because a release can arrive either way: the table sends a
// note-on with velocity 0 as well as a real note-off, and both must read OFF.
enum class Kind
{
    controller,
    noteOn,
    noteOff
};
// For a button driven by a controller, 127 alone presses; the table releases with 126, 64, 1 and
// 0. For a pad, a note-on with a velocity as low as 1 presses.
enum class Effect
{
    textOnly,
    pressed,
    released,
    value
};

struct MessageCase
{
    Kind kind;
    // The value is the controller's value or the note's velocity, from 0 to 127.
    int number, value;
    const char* text;
    // Null means that the message drives no control, so only the label may change; otherwise this
    // is the name looked up in PanelControls.
    const char* control;
    Effect effect;
    // Read only for Effect::value. The sliders run against the controller, as 10 * (127 - value) /
    // 127: 0 gives 10, 127 gives 0, and 64 gives 10 * 63 / 127, about 4.96.
    double sliderValue = 0.0;
};

// Applied in this order to one panel: each row's effect is checked against
// the state the rows before it left behind.
const MessageCase messageCases[] = {
    { Kind::controller, 30, 127, "CC 30: 127", "cc1", Effect::pressed },
    { Kind::controller, 30, 126, "CC 30: 126", "cc1", Effect::released },
    { Kind::controller, 30, 127, "CC 30: 127", "cc1", Effect::pressed },
    { Kind::controller, 30, 0, "CC 30: 0", "cc1", Effect::released },
    { Kind::controller, 31, 127, "CC 31: 127", "cc2", Effect::pressed },
    { Kind::controller, 32, 127, "CC 32: 127", "cc3", Effect::pressed },
    { Kind::controller, 33, 127, "CC 33: 127", "cc4", Effect::pressed },
    { Kind::controller, 34, 127, "CC 34: 127", "cc5", Effect::pressed },
    { Kind::controller, 35, 127, "CC 35: 127", "cc6", Effect::pressed },
    { Kind::controller, 36, 127, "CC 36: 127", "cc7", Effect::pressed },
    { Kind::controller, 36, 1, "CC 36: 1", "cc7", Effect::released },
    { Kind::controller, 37, 127, "CC 37: 127", "zero", Effect::pressed },
    { Kind::controller, 37, 64, "CC 37: 64", "zero", Effect::released },
    { Kind::controller, 39, 127, "CC 39: 127", "bracket1", Effect::pressed },
    { Kind::controller, 40, 127, "CC 40: 127", "bracket2", Effect::pressed },
    { Kind::controller, 41, 127, "CC 41: 127", "bracket3", Effect::pressed },
    { Kind::controller, 42, 127, "CC 42: 127", "bracket4", Effect::pressed },
    { Kind::controller, 42, 0, "CC 42: 0", "bracket4", Effect::released },
    { Kind::controller, 43, 127, "CC 43: 127", "cc8", Effect::pressed },
    { Kind::controller, 38, 127, "CC 38: 127", nullptr, Effect::textOnly },
    { Kind::controller, 0, 5, "CC 0: 5", nullptr, Effect::textOnly },
    { Kind::controller, 29, 127, "CC 29: 127", nullptr, Effect::textOnly },
    { Kind::controller, 44, 127, "CC 44: 127", nullptr, Effect::textOnly },
    { Kind::controller, 72, 0, "CC 72: 0", nullptr, Effect::textOnly },
    { Kind::controller, 79, 127, "CC 79: 127", nullptr, Effect::textOnly },
    { Kind::controller, 127, 64, "CC 127: 64", nullptr, Effect::textOnly },
    { Kind::controller, 73, 0, "CC 73: 0", "horizontal", Effect::value, 10.0 },
    { Kind::controller, 73, 127, "CC 73: 127", "horizontal", Effect::value, 0.0 },
    { Kind::controller, 73, 64, "CC 73: 64", "horizontal", Effect::value, 4.960629921259843 },
    { Kind::controller, 74, 0, "CC 74: 0", "vertical", Effect::value, 10.0 },
    { Kind::controller, 74, 127, "CC 74: 127", "vertical", Effect::value, 0.0 },
    { Kind::controller, 74, 1, "CC 74: 1", "vertical", Effect::value, 9.921259842519685 },
    { Kind::noteOn, 64, 100, "Note 64: ON", "pad1", Effect::pressed },
    { Kind::noteOn, 64, 0, "Note 64: OFF", "pad1", Effect::released },
    { Kind::noteOn, 64, 1, "Note 64: ON", "pad1", Effect::pressed },
    { Kind::noteOff, 64, 64, "Note 64: OFF", "pad1", Effect::released },
    { Kind::noteOn, 65, 127, "Note 65: ON", "pad2", Effect::pressed },
    { Kind::noteOn, 66, 127, "Note 66: ON", "pad3", Effect::pressed },
    { Kind::noteOn, 67, 127, "Note 67: ON", "pad4", Effect::pressed },
    { Kind::noteOn, 60, 127, "Note 60: ON", "pad5", Effect::pressed },
    { Kind::noteOn, 61, 127, "Note 61: ON", "pad6", Effect::pressed },
    { Kind::noteOn, 62, 127, "Note 62: ON", "pad7", Effect::pressed },
    { Kind::noteOn, 63, 127, "Note 63: ON", "pad8", Effect::pressed },
    { Kind::noteOn, 56, 127, "Note 56: ON", "pad9", Effect::pressed },
    { Kind::noteOn, 57, 127, "Note 57: ON", "pad10", Effect::pressed },
    { Kind::noteOn, 58, 127, "Note 58: ON", "pad11", Effect::pressed },
    { Kind::noteOn, 59, 127, "Note 59: ON", "pad12", Effect::pressed },
    { Kind::noteOn, 52, 127, "Note 52: ON", "pad13", Effect::pressed },
    { Kind::noteOn, 53, 127, "Note 53: ON", "pad14", Effect::pressed },
    { Kind::noteOn, 54, 127, "Note 54: ON", "pad15", Effect::pressed },
    { Kind::noteOn, 55, 127, "Note 55: ON", "pad16", Effect::pressed },
    { Kind::noteOff, 55, 0, "Note 55: OFF", "pad16", Effect::released },
    { Kind::noteOn, 68, 127, "Note 68: ON", nullptr, Effect::textOnly },
    { Kind::noteOn, 51, 127, "Note 51: ON", nullptr, Effect::textOnly },
    { Kind::noteOff, 0, 0, "Note 0: OFF", nullptr, Effect::textOnly },
};

juce::MidiMessage makeMessage (const MessageCase& c, int channel)
{
    switch (c.kind)
    {
        case Kind::controller:
            return juce::MidiMessage::controllerEvent (channel, c.number, c.value);
        case Kind::noteOn:
            // The cast selects JUCE's overload with velocities from 0 to 127; the other one takes
            // a float from 0 to 1, and a plain int would be ambiguous between them.
            return juce::MidiMessage::noteOn (channel, c.number, (juce::uint8) c.value);
        case Kind::noteOff:
            return juce::MidiMessage::noteOff (channel, c.number, (juce::uint8) c.value);
    }

    // Each enumerator returns above, so this only gives the function a result on every path.
    return {};
}

// A text-only row matches neither branch and checks nothing here.
void expectEffect (const MessageCase& c, juce::Component* control)
{
    if (c.effect == Effect::pressed || c.effect == Effect::released)
    {
        auto* button = dynamic_cast<juce::Button*> (control);
        // Catches both a name that was not found and a control of the wrong type. A failed ASSERT
        // leaves only this function, so the caller still goes on to its snapshot comparison and
        // the next row.
        ASSERT_NE (button, nullptr);
        const auto pressed = c.effect == Effect::pressed;
        EXPECT_EQ (button->getState(), pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);
        EXPECT_EQ (fillOf (button), pressed ? juce::Colours::greenyellow : juce::Colours::forestgreen);
        // Being held down must not latch the button: its toggle state stays off in both
        // directions.
        EXPECT_FALSE (button->getToggleState());
    }
    else if (c.effect == Effect::value)
    {
        auto* slider = dynamic_cast<juce::Slider*> (control);
        ASSERT_NE (slider, nullptr);
        // Compared with a small tolerance, since fractions of 127 have no exact double.
        EXPECT_DOUBLE_EQ (slider->getValue(), c.sliderValue);
        EXPECT_EQ (thumbOf (slider), juce::Colours::forestgreen);
    }
}

// The parameter is the MIDI channel; the fixture itself holds no state, so the panel is built
// inside the test.
class MessageHandling : public testing::TestWithParam<int>
{
};
} // namespace

// Each message shows its text and changes its own control and nothing else,
// on channel 1 and channel 16 alike.
TEST_P (MessageHandling, EachMessageShowsItsTextAndDrivesOnlyItsControl)
{
    const auto channel = GetParam();
    MainComponent panel;
    PanelControls controls (panel);
    // Lets anything posted during construction land first, so that it can't appear as a change
    // made by the first row.
    waitForPostedUpdates (panel);

    for (const auto& c : messageCases)
    {
        SCOPED_TRACE (c.text);
        // Taken afresh for each row, because the buttons and sliders moved by earlier rows stay as
        // they were left.
        auto before = snapshot (controls);

        panel.handleIncomingMidiMessage (nullptr, makeMessage (c, channel));
        // The callback's effects are posted, not applied at once, so reading the controls before
        // this wait could show the old state.
        waitForPostedUpdates (panel);

        EXPECT_EQ (controls.label->getText(), juce::String (c.text));

        if (c.control != nullptr)
            expectEffect (c, controls.find (c.control));

        // The label is exempt because each row rewrites it; its text was checked above.
        expectUnchangedExcept (before, snapshot (controls), { "label", c.control != nullptr ? c.control : "" });
    }
}

// The prefix makes the suite's full name Channels/MessageHandling, which keeps it apart from the
// plain test of the same name below.
INSTANTIATE_TEST_SUITE_P (Channels, MessageHandling, testing::Values (1, 16));

TEST (MessageHandling, OtherMessagesChangeNothingNotEvenTheLabel)
{
    MainComponent panel;
    PanelControls controls (panel);

    // Puts a text in the label and presses cc1 first, so that an ignored message that wrongly
    // cleared or released something would show too.
    panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 30, 127));
    waitForPostedUpdates (panel);
    const auto before = snapshot (controls);

    // Only the body of the message: createSysExMessage adds the start and end bytes itself.
    const juce::uint8 sysexData[] = { 0x7e, 0x7f, 0x06, 0x01 };
    const juce::MidiMessage ignored[] = {
        juce::MidiMessage::programChange (1, 5),
        juce::MidiMessage::pitchWheel (1, 9000),
        juce::MidiMessage::aftertouchChange (1, 64, 100),
        juce::MidiMessage::channelPressureChange (16, 90),
        juce::MidiMessage::createSysExMessage (sysexData, (int) sizeof (sysexData)),
        juce::MidiMessage::midiClock(),
        juce::MidiMessage::midiStart(),
        juce::MidiMessage::songPositionPointer (64),
        juce::MidiMessage (0xfe), // active sensing
    };

    // The messages go in together with a single wait after them, so a failure tells that one of
    // them had an effect but not which.
    for (const auto& message : ignored)
        panel.handleIncomingMidiMessage (nullptr, message);

    waitForPostedUpdates (panel);
    expectUnchangedExcept (before, snapshot (controls), {});
}
