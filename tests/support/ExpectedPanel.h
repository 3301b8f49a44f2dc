#pragma once

#include "ControllerMapping.h"
#include "PanelControls.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <random>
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

    // The name PanelControls gives a control of the mapping.
    static juce::String nameOf (ControllerMapping::Control control, int index)
    {
        using Control = ControllerMapping::Control;
        const auto number = juce::String (index + 1);

        switch (control)
        {
            case Control::ccButton:
                return "cc" + number;
            case Control::zeroButton:
                return "zero";
            case Control::bracketButton:
                return "bracket" + number;
            case Control::pad:
                return "pad" + number;
            case Control::horizontalFader:
                return "horizontal";
            case Control::verticalFader:
                return "vertical";
            case Control::encoder:
                return "encoder" + number;
            case Control::none:
                break;
        }

        return {};
    }

    void apply (const juce::MidiMessage& m)
    {
        using Action = ControllerMapping::Action;
        const auto meaning = ControllerMapping::interpret (m);

        if (meaning.text.isEmpty())
            return;

        text = meaning.text;
        const auto name = nameOf (meaning.control, meaning.index);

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

/** A seeded random mix of every kind of message the controller sends, on every
    channel, with unmapped controllers, notes off the pads and pitch bends between. */
inline std::vector<juce::MidiMessage> mixedScript (int count, unsigned seed)
{
    std::mt19937 random (seed);
    auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    std::vector<juce::MidiMessage> script;
    script.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto channel = pick (1, 16);

        switch (pick (0, 6))
        {
            case 0:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (30, 43), pick (0, 1) == 0 ? 127 : pick (0, 126)));
                break;
            case 1:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (73, 74), pick (0, 127)));
                break;
            case 2:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (75, 78), pick (0, 2) == 0 ? pick (0, 126) : 127));
                break;
            case 3:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (0, 127), pick (0, 127)));
                break;
            case 4:
                script.push_back (juce::MidiMessage::noteOn (channel, pick (48, 71), (juce::uint8) pick (0, 127)));
                break;
            case 5:
                script.push_back (juce::MidiMessage::noteOff (channel, pick (48, 71), (juce::uint8) pick (0, 127)));
                break;
            default:
                script.push_back (juce::MidiMessage::pitchWheel (channel, pick (0, 16383)));
                break;
        }
    }

    return script;
}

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
    EXPECT_EQ (expected.pressed.size() + expected.value.size(), 16u + 8u + 4u + 1u + 4u + 2u);
}
