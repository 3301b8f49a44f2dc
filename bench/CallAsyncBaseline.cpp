/*
 * Splits each MIDI message into separate small updates and queues each one for the message thread.
 * handle() interprets the message on the calling thread, posts the text first, then looks up the
 * control and posts its value or state, followed by its colour. The queued lambdas hold raw
 * pointers into this object, so it must outlive them; a marker posted last shows when the earlier
 * ones have run.
 */
#include "CallAsyncBaseline.h"
#include "PanelPalette.h"
#include "SliderScale.h"

CallAsyncBaseline::CallAsyncBaseline()
{
    // OwnedArray takes over each released control, and adding in index order lets controlFor()
    // look it up by that index.
    for (const auto& row : ControlTable::rows)
        for (int index = 0; index < row.built(); ++index)
            controls[(size_t) row.kind].add (ControlTable::makeControl (row.kind, index).release());
}

juce::Component* CallAsyncBaseline::controlFor (ControllerDescription::Kind kind, int index)
{
    if (kind == ControllerDescription::Kind::none)
        return nullptr;

    return controls[(size_t) kind][index];
}

void CallAsyncBaseline::postButton (juce::Button* button, bool pressed)
{
    const auto state = pressed ? juce::Button::buttonDown : juce::Button::buttonNormal;
    post ([button, state] { button->setState (state); });
    post ([button, state] { button->setColour (juce::TextButton::buttonColourId, PanelPalette::ofButtonIn (state)); });
}

void CallAsyncBaseline::postSlider (juce::Slider* slider, double value)
{
    post ([slider, value] { slider->setValue (value, juce::sendNotificationAsync); });
    post ([slider] { slider->setColour (juce::Slider::thumbColourId, PanelPalette::reported()); });
}

void CallAsyncBaseline::handle (const juce::MidiMessage& message)
{
    using Action = ControllerMapping::Action;

    auto meaning = ControllerMapping::interpret (message);

    if (meaning.text.isEmpty())
        return;

    auto* labelPointer = &label;
    // The text is moved out here, so nothing below may read meaning.text.
    post ([labelPointer, text = std::move (meaning.text)] { labelPointer->setText (text, juce::sendNotificationAsync); });
    auto* control = controlFor (meaning.control, meaning.index);

    // A press, release, move or step adds two posts to the text's one, so getPosted() rises by 3;
    // Action::none leaves it at 1.
    switch (meaning.action)
    {
        case Action::press:
        case Action::release:
            // The cast is unchecked: it relies on the mapping giving press and release only to
            // button kinds.
            postButton (static_cast<juce::Button*> (control), meaning.action == Action::press);
            break;
        case Action::moveTo:
            postSlider (static_cast<juce::Slider*> (control), SliderScale::faderValueFor (meaning.amount));
            break;
        case Action::step:
        {
            // Read when the step runs, as the panel's own step does.
            auto* slider = static_cast<juce::Slider*> (control);
            const auto step = SliderScale::encoderMoveFor (meaning.amount);
            // Two queued steps of +1 from 10 reach 12; reading the value when posting could set 11
            // twice.
            post ([slider, step] { slider->setValue (slider->getValue() + step, juce::sendNotificationAsync); });
            post ([slider] { slider->setColour (juce::Slider::thumbColourId, PanelPalette::reported()); });
            break;
        }
        case Action::none:
            break;
    }
}

void CallAsyncBaseline::postMarker()
{
    auto* button = &marker;
    // Goes through post() like the rest, so the marker adds one to both counts.
    post ([button] { button->setState (juce::Button::buttonDown); });
}
