#include "CallAsyncBaseline.h"

CallAsyncBaseline::CallAsyncBaseline()
{
    for (int i = 0; i < 128; ++i)
        buttons.add (new juce::TextButton());

    for (int i = 0; i < 6; ++i)
        sliders.add (new juce::Slider());
}

void CallAsyncBaseline::postButton (juce::Button* button, bool pressed)
{
    const auto state = pressed ? juce::Button::buttonDown : juce::Button::buttonNormal;
    juce::MessageManager::callAsync ([button, state] { button->setState (state); });
    juce::MessageManager::callAsync ([button, state] {
        button->setColour (juce::TextButton::buttonColourId, state == juce::Button::buttonNormal ? juce::Colours::forestgreen : juce::Colours::greenyellow);
    });
}

void CallAsyncBaseline::postSlider (juce::Slider* slider, double value)
{
    juce::MessageManager::callAsync ([slider, value] { slider->setValue (value, juce::sendNotificationAsync); });
    juce::MessageManager::callAsync ([slider] { slider->setColour (juce::Slider::thumbColourId, juce::Colours::forestgreen); });
}

void CallAsyncBaseline::handle (const juce::MidiMessage& message)
{
    auto* labelPointer = &label;

    if (message.isController())
    {
        const auto number = message.getControllerNumber(), value = message.getControllerValue();
        const auto text = "CC " + juce::String (number) + ": " + juce::String (value);
        juce::MessageManager::callAsync ([labelPointer, text] { labelPointer->setText (text, juce::sendNotificationAsync); });

        if (number >= 30 && number <= 43)
            postButton (buttons[number], value == 127);
        else if (number >= 73 && number <= 78)
            postSlider (sliders[number - 73], 10.0 - value / 12.7);
    }
    else if (message.isNoteOnOrOff())
    {
        const auto text = "Note " + juce::String (message.getNoteNumber()) + ": " + (message.isNoteOn() ? "ON" : "OFF");
        juce::MessageManager::callAsync ([labelPointer, text] { labelPointer->setText (text, juce::sendNotificationAsync); });

        if (message.getNoteNumber() >= 52 && message.getNoteNumber() <= 67)
            postButton (buttons[message.getNoteNumber()], message.isNoteOn());
    }
}

void CallAsyncBaseline::postMarker()
{
    auto* button = &marker;
    juce::MessageManager::callAsync ([button] { button->setState (juce::Button::buttonDown); });
}
