#pragma once

#include "ControllerMapping.h"
#include "PanelControls.h"
#include "RandomMessages.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <vector>

// What the panel must show once a script of messages has run: for each
// control, what the last message that drove it says. What each message means
// is the controller's mapping's, which its table tests pin with literal
// values; this model follows it, and so checks that nothing is lost, doubled
// or overtaken on the way to the screen.
struct ExpectedPanel
{
    std::map<juce::String, bool> pressed;
    std::map<juce::String, double> value;
    juce::String text;

    void apply (const juce::MidiMessage& m)
    {
        using Action = ControllerMapping::Action;
        const auto meaning = ControllerMapping::interpret (m);

        if (meaning.text.isEmpty())
            return;

        text = meaning.text;
        const auto name = PanelControls::nameOf (meaning.control, meaning.index);

        switch (meaning.action)
        {
            case Action::press:
            case Action::release:
                pressed[name] = meaning.action == Action::press;
                break;

            case Action::moveTo:
                value[name] = meaning.amount;
                break;

            case Action::step:
            {
                // Counted in whole steps of a twentieth, 0 to 200; a step
                // past either end is dropped.
                auto& steps = encoderSteps[name];
                const auto next = steps + (meaning.amount > 0.0 ? 1 : -1);

                if (next >= 0 && next <= 200)
                    steps = next;

                value[name] = steps / 20.0;
                break;
            }

            case Action::none:
                break;
        }
    }

private:
    std::map<juce::String, int> encoderSteps;
};

/** Expects each control that the script reached to show what its last message
    says, and the label to show the last text. */
inline void expectPanelShows (const ExpectedPanel& expected, const PanelControls& controls)
{
    EXPECT_EQ (controls.label->getText(), expected.text);

    for (auto& [name, pressed] : expected.pressed)
    {
        auto* button = controls.button (name);
        EXPECT_EQ (button->getState(), pressed ? juce::Button::buttonDown : juce::Button::buttonNormal) << name;
        EXPECT_EQ (fillOf (button), pressed ? juce::Colours::greenyellow : juce::Colours::forestgreen) << name;
    }

    for (auto& [name, value] : expected.value)
    {
        EXPECT_DOUBLE_EQ (controls.slider (name)->getValue(), value) << name;
        EXPECT_EQ (thumbOf (controls.slider (name)), juce::Colours::forestgreen) << name;
    }

    // The checks above cover every mirrored control only if the script reached them all.
    EXPECT_EQ (expected.pressed.size() + expected.value.size(), (size_t) ControllerDescription::shownControlCount);
}
