#include "ControllerMapping.h"

namespace ControllerMapping
{
namespace
{
    namespace Device = ControllerDescription;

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

        // Messages are read on every channel alike.
        for (const auto& range : Device::controllerRanges)
        {
            if (number < range.first || number > range.last)
                continue;

            meaning.control = range.kind;
            meaning.index = range.firstIndex + number - range.first;

            switch (Device::kindOf (range.kind).reading)
            {
                case Device::Reading::fader:
                    meaning.action = Action::moveTo;
                    meaning.amount = value;
                    break;
                case Device::Reading::encoder:
                    meaning.action = Action::step;
                    meaning.amount = value == Device::pressedValue ? 1 : -1;
                    break;
                case Device::Reading::button:
                    meaning.action = value == Device::pressedValue ? Action::press : Action::release;
                    break;
            }
        }

        return meaning;
    }

    Meaning interpretNote (int number, bool on)
    {
        Meaning meaning;
        meaning.text = messageText ("Note ", number, on ? "ON" : "OFF");

        for (const auto& range : Device::padNoteRanges)
        {
            if (number >= range.first && number <= range.last)
            {
                meaning.control = Device::Kind::pad;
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
