#pragma once

#include "MainComponent.h"
#include "PanelControls.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

/** What every control of a panel shows at one moment, to compare before and after. */
struct ControlState
{
    int buttonState = -1;
    bool toggled = false;
    juce::Colour colour;
    double value = 0.0;
    juce::String text;

    bool operator== (const ControlState& other) const
    {
        return buttonState == other.buttonState && toggled == other.toggled && colour == other.colour
               && value == other.value && text == other.text;
    }
};

inline ControlState stateOf (juce::Component* control)
{
    ControlState state;

    if (auto* button = dynamic_cast<juce::Button*> (control))
    {
        state.buttonState = (int) button->getState();
        state.toggled = button->getToggleState();
        state.colour = fillOf (button);
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (control))
    {
        state.value = slider->getValue();
        state.colour = thumbOf (slider);
    }
    else if (auto* label = dynamic_cast<juce::Label*> (control))
    {
        state.text = label->getText();
        state.colour = label->findColour (juce::Label::backgroundColourId);
    }

    return state;
}

inline std::map<juce::String, ControlState> snapshot (const PanelControls& controls)
{
    std::map<juce::String, ControlState> states;

    for (auto& [name, control] : controls.all())
        states[name] = stateOf (control);

    return states;
}

/** Waits until everything posted to the panel so far has run: posts a text
    for a label of its own, which is no control of the panel, through the
    panel's queue and waits for it. The queue runs in order, so every earlier
    update has landed once it shows. If it never shows, the test fails and
    stops there. */
inline void waitForPostedUpdates (MainComponent& panel)
{
    static int barriers = 0;
    juce::Label barrier;
    const auto text = "barrier " + juce::String (++barriers);
    panel.showMessageAsync (&barrier, text);

    if (! runMessageLoopUntil ([&] { return barrier.getText() == text; }))
    {
        // An exception ends the test: a failed assertion here would only
        // end this helper, and the test would go on to read a panel that
        // has not caught up.
        ADD_FAILURE() << "what was posted to the panel never landed";
        throw std::runtime_error ("posted updates never landed");
    }
}

/** Expects every control but the named ones to show what it showed before. */
inline void expectUnchangedExcept (const std::map<juce::String, ControlState>& before,
                                   const std::map<juce::String, ControlState>& after,
                                   const juce::StringArray& mayChange)
{
    for (auto& [name, state] : after)
    {
        if (! mayChange.contains (name))
        {
            EXPECT_TRUE (state == before.at (name)) << name << " changed";
        }
    }
}
