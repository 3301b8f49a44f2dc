#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** What one control of a panel shows at one moment: a button's state and
    fill, a slider's value and thumb, the label's text and background. For
    the tests and the fuzzer alike, so it needs nothing of a test framework. */
struct ControlState
{
    int buttonState = -1;
    bool toggled = false;
    juce::Colour colour;
    double value = 0.0;
    juce::String text;

    // A slider's value within a rounding error (a prediction may work a
    // fader's value out in its own way); no control moves by less than a
    // twentieth.
    bool operator== (const ControlState& other) const
    {
        return buttonState == other.buttonState && toggled == other.toggled && colour == other.colour
               && std::abs (value - other.value) <= 1e-9 && text == other.text;
    }
};

/** What this control shows now. Message thread. */
inline ControlState stateOf (const juce::Component* control)
{
    ControlState state;

    if (auto* button = dynamic_cast<const juce::Button*> (control))
    {
        state.buttonState = (int) button->getState();
        state.toggled = button->getToggleState();
        state.colour = button->findColour (juce::TextButton::buttonColourId);
    }
    else if (auto* slider = dynamic_cast<const juce::Slider*> (control))
    {
        state.value = slider->getValue();
        state.colour = slider->findColour (juce::Slider::thumbColourId);
    }
    else if (auto* label = dynamic_cast<const juce::Label*> (control))
    {
        state.text = label->getText();
        state.colour = label->findColour (juce::Label::backgroundColourId);
    }

    return state;
}
