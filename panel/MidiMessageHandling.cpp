#include "MainComponent.h"

juce::TextButton* MainComponent::buttonForController (int controllerNumber)
{
    if (controllerNumber >= 30 && controllerNumber <= 36)
        return ccButtons[controllerNumber - 30];

    if (controllerNumber == 37)
        return &zeroButton;

    if (controllerNumber >= 39 && controllerNumber <= 42)
        return bracketButtons[controllerNumber - 39];

    if (controllerNumber == 43)
        return ccButtons[7];

    return nullptr;
}

juce::Slider* MainComponent::faderForController (int controllerNumber)
{
    if (controllerNumber == 73)
        return &horizontalFader;

    if (controllerNumber == 74)
        return &verticalFader;

    return nullptr;
}

juce::Slider* MainComponent::encoderForController (int controllerNumber)
{
    if (controllerNumber >= 75 && controllerNumber <= 78)
        return encoderKnobs[controllerNumber - 75];

    return nullptr;
}

juce::TextButton* MainComponent::padForNote (int noteNumber)
{
    // Notes 52 to 67 in groups of four, the highest group on the top row.
    if (noteNumber < 52 || noteNumber > 67)
        return nullptr;

    const auto offset = noteNumber - 52;
    return padButtons[4 * (3 - offset / 4) + offset % 4];
}

namespace
{
// The label's text for a message ("CC 30: 127", "Note 64: ON"), built in one
// allocation: the MIDI callback thread makes one for every message, and each
// allocation is a chance to wait for the allocator's lock.
template <typename Last>
juce::String messageText (const char* kind, int number, Last last)
{
    juce::String text;
    text.preallocateBytes (24);
    text << kind << number << ": " << last;
    return text;
}
} // namespace

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Controller changes and notes are three bytes; anything shorter carries
    // no number or value to read.
    if (message.getRawDataSize() < 3)
        return;

    if (message.isController())
    {
        const auto number = message.getControllerNumber();
        const auto value = message.getControllerValue();

        // The text goes first, so the label changes before the control does.
        showMessageAsync (&messageLabel, messageText ("CC ", number, value));

        if (auto* button = buttonForController (number))
            setButtonStateAsync (button, value == 127 ? juce::Button::buttonDown : juce::Button::buttonNormal);
        else if (auto* fader = faderForController (number))
            setSliderValueAsync (fader, 10.0 - value / 12.7);
        else if (auto* encoder = encoderForController (number))
            stepSliderValueAsync (encoder, value == 127 ? 0.05 : -0.05);
    }
    else if (message.isNoteOnOrOff())
    {
        const auto number = message.getNoteNumber();
        const auto on = message.isNoteOn();

        showMessageAsync (&messageLabel, messageText ("Note ", number, on ? "ON" : "OFF"));

        if (auto* pad = padForNote (number))
            setButtonStateAsync (pad, on ? juce::Button::buttonDown : juce::Button::buttonNormal);
    }
}
