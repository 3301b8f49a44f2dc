/*
 * Turns each requested change to a control into one or two PostedUpdate records and posts them to
 * updateQueue, so no control is touched here. The queue is first in, first out, so where two
 * updates go to one control, the order of the posts is the order in which they run.
 */
#include "MainComponent.h"

namespace
{
// Fields other than these two keep the defaults PostedUpdate gives them; the caller fills in what
// its kind needs.
PostedUpdate makeUpdate (PostedUpdate::Kind kind, juce::Component* target)
{
    PostedUpdate update;
    update.kind = kind;
    update.target = target;
    return update;
}

PostedUpdate withColour (PostedUpdate update, juce::Colour colour)
{
    update.colour = colour;
    return update;
}
} // namespace

void MainComponent::resetControlColours (juce::Colour colour)
{
    using Kind = PostedUpdate::Kind;

    auto resetButton = [this, colour] (juce::Button* button) {
        updateQueue.post (makeUpdate (Kind::buttonState, button)); // buttonNormal
        updateQueue.post (withColour (makeUpdate (Kind::buttonColour, button), colour));
    };

    for (auto* button : ccButtons)
        resetButton (button);

    for (auto* button : padButtons)
        resetButton (button);

    for (auto* button : bracketButtons)
        resetButton (button);

    // A knob gets a colour only: its value is not reset, nor are those of the two faders below.
    for (auto* knob : encoderKnobs)
        updateQueue.post (withColour (makeUpdate (Kind::sliderThumbColour, knob), colour));

    resetButton (&zeroButton);
    updateQueue.post (withColour (makeUpdate (Kind::sliderThumbColour, &horizontalFader), colour));
    updateQueue.post (withColour (makeUpdate (Kind::sliderThumbColour, &verticalFader), colour));
}

void MainComponent::setButtonStateAsync (juce::Button* button, juce::Button::ButtonState state)
{
    auto update = makeUpdate (PostedUpdate::Kind::buttonState, button);
    update.state = state;
    // Posted as a copy, because the same record, with its target and state, goes out again below
    // under another kind.
    updateQueue.post (update);

    update.kind = PostedUpdate::Kind::buttonColourForState;
    updateQueue.post (std::move (update));
}

void MainComponent::setSliderValueAsync (juce::Slider* slider, double value)
{
    auto update = makeUpdate (PostedUpdate::Kind::sliderValue, slider);
    update.value = value;
    updateQueue.post (std::move (update));
    updateQueue.post (withColour (makeUpdate (PostedUpdate::Kind::sliderThumbColour, slider), juce::Colours::forestgreen));
}

void MainComponent::stepSliderValueAsync (juce::Slider* slider, double step)
{
    auto update = makeUpdate (PostedUpdate::Kind::sliderStep, slider);
    // The step travels as given; the slider's present value is not read here, since updates queued
    // earlier may still change it.
    update.value = step;
    updateQueue.post (std::move (update));
    updateQueue.post (withColour (makeUpdate (PostedUpdate::Kind::sliderThumbColour, slider), juce::Colours::forestgreen));
}

void MainComponent::showMessageAsync (juce::Label* label, juce::String text)
{
    auto update = makeUpdate (PostedUpdate::Kind::labelText, label);
    update.text = std::move (text);
    updateQueue.post (std::move (update));
}
