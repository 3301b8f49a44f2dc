#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One change to one control, held by value until the message thread applies it.

    The panel's posting operations build these on any thread; only apply()
    touches a control, and it runs on the message thread.
*/
struct PostedUpdate final
{
    enum class Kind
    {
        buttonState, // set a button's state
        buttonColour, // set a button's fill colour
        buttonColourForState, // the colour the palette gives a button in the state it holds
        sliderThumbColour, // set a slider's thumb colour
        sliderValue, // set a slider's value
        sliderStep, // add a step (a whole fraction, as 0.05) to the value the slider has when this runs
        labelText, // set a label's text
        quitApplication // end the message loop, after every update posted before it
    };

    /** Makes the change on its control. Message thread only. */
    void apply() const;

    Kind kind;
    juce::Component* target = nullptr;
    juce::Button::ButtonState state = juce::Button::buttonNormal;
    juce::Colour colour;
    double value = 0.0;
    juce::String text;
};
