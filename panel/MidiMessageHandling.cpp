/*
 * Turns one MIDI message into posted changes to the panel. The mapping decodes the message,
 * controlFor finds the component it means, and the action selects the posting operation. No
 * control is changed here: the changes are queued, so this can run on the MIDI callback thread.
 */
#include "ControllerMapping.h"
#include "MainComponent.h"

juce::Component* MainComponent::controlFor (ControllerMapping::Control control, int index)
{
    using Control = ControllerMapping::Control;

    // The index counts from 0 and matters only for the arrays. Outside an array's range,
    // OwnedArray's operator[] yields nullptr.
    switch (control)
    {
        case Control::ccButton:
            return ccButtons[index];
        case Control::zeroButton:
            return &zeroButton;
        case Control::bracketButton:
            return bracketButtons[index];
        case Control::pad:
            return padButtons[index];
        case Control::horizontalFader:
            return &horizontalFader;
        case Control::verticalFader:
            return &verticalFader;
        case Control::encoder:
            return encoderKnobs[index];
        case Control::none:
            break;
    }

    return nullptr;
}

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    using Action = ControllerMapping::Action;

    auto meaning = ControllerMapping::interpret (message);

    // An empty text marks a message to ignore, whatever its other fields hold.
    if (meaning.text.isEmpty())
        return;

    // The text goes first, so the label changes before the control does.
    showMessageAsync (&messageLabel, std::move (meaning.text));
    auto* control = controlFor (meaning.control, meaning.index);

    // The casts are unchecked: press and release must name a button, moveTo and step a slider.
    switch (meaning.action)
    {
        case Action::press:
            setButtonStateAsync (static_cast<juce::Button*> (control), juce::Button::buttonDown);
            break;
        case Action::release:
            setButtonStateAsync (static_cast<juce::Button*> (control), juce::Button::buttonNormal);
            break;
        case Action::moveTo:
            setSliderValueAsync (static_cast<juce::Slider*> (control), meaning.amount);
            break;
        case Action::step:
            stepSliderValueAsync (static_cast<juce::Slider*> (control), meaning.amount);
            break;
        case Action::none:
            break;
    }
}
