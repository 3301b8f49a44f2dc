#include "ControllerMapping.h"

namespace ControllerMapping
{
namespace
{
    // Messages are read on every channel alike.
    struct ControllerRange
    {
        int first, last; // controller numbers
        Control control;
        int firstIndex; // of the control that the first number drives
    };

    constexpr ControllerRange controllerRanges[] = {
        { 30, 36, Control::ccButton, 0 }, // cc1 to cc7
        { 37, 37, Control::zeroButton, 0 },
        { 39, 42, Control::bracketButton, 0 },
        { 43, 43, Control::ccButton, 7 }, // cc8
        { 73, 73, Control::horizontalFader, 0 },
        { 74, 74, Control::verticalFader, 0 },
        { 75, 78, Control::encoder, 0 },
    };

    // The pads by rows of four, the highest notes on the top row.
    struct NoteRange
    {
        int first, last;
        int firstPad;
    };

    constexpr NoteRange noteRanges[] = {
        { 64, 67, 0 }, // pads 1 to 4
        { 60, 63, 4 }, // pads 5 to 8
        { 56, 59, 8 }, // pads 9 to 12
        { 52, 55, 12 }, // pads 13 to 16
    };

    constexpr double encoderStep = 0.05;

    // The label's text, built in one allocation: the MIDI callback thread makes
    // one for every message, and each allocation is a chance to wait for the
    // allocator's lock.
    template <typename Last>
    juce::String messageText (const char* kind, int number, Last last)
    {
        juce::String text;
        text.preallocateBytes (24);
        text << kind << number << ": " << last;
        return text;
    }

    Meaning interpretController (int number, int value)
    {
        Meaning meaning;
        meaning.text = messageText ("CC ", number, value);

        for (const auto& range : controllerRanges)
        {
            if (number < range.first || number > range.last)
                continue;

            meaning.control = range.control;
            meaning.index = range.firstIndex + number - range.first;

            if (range.control == Control::horizontalFader || range.control == Control::verticalFader)
            {
                // Absolute and inverted: 0 is the right (or top) end, 10.
                meaning.action = Action::moveTo;
                meaning.amount = 10.0 - value / 12.7;
            }
            else if (range.control == Control::encoder)
            {
                meaning.action = Action::step;
                meaning.amount = value == 127 ? encoderStep : -encoderStep;
            }
            else
            {
                meaning.action = value == 127 ? Action::press : Action::release;
            }
        }

        return meaning;
    }

    Meaning interpretNote (int number, bool on)
    {
        Meaning meaning;
        meaning.text = messageText ("Note ", number, on ? "ON" : "OFF");

        for (const auto& range : noteRanges)
        {
            if (number >= range.first && number <= range.last)
            {
                meaning.control = Control::pad;
                meaning.index = range.firstPad + number - range.first;
                meaning.action = on ? Action::press : Action::release;
            }
        }

        return meaning;
    }
} // namespace

Meaning interpret (const juce::MidiMessage& message)
{
    // Controller changes and notes are three bytes; anything shorter carries
    // no number or value to read.
    if (message.getRawDataSize() < 3)
        return {};

    if (message.isController())
        return interpretController (message.getControllerNumber(), message.getControllerValue());

    // A note-on with velocity 0 is a note-off.
    if (message.isNoteOnOrOff())
        return interpretNote (message.getNoteNumber(), message.isNoteOn());

    return {};
}
} // namespace ControllerMapping
