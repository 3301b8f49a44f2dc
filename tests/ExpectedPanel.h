/*
 * Checks the panel against a separate model: mixedScript makes a random list of MIDI messages,
 * ExpectedPanel::apply runs each through its own copy of the mapping, and expectPanelShows
 * compares the outcome with the real controls. Messages must be applied in the order the panel got
 * them, since the last one decides a button, a fader and the text, while encoders add up step by
 * step. The comparison also needs a script long enough to reach all 35 mirrored controls.
 */
#pragma once

#include "PanelControls.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

// What the panel must show once a script of messages has run, worked out
// from the mapping independently of the panel.
struct ExpectedPanel
{
    // Both maps hold only controls a message has reached, keyed by control name: at most 29
    // buttons here and 6 sliders below.
    std::map<juce::String, bool> pressed;
    std::map<juce::String, double> value;
    juce::String text;

    static juce::String buttonFor (int number)
    {
        if (number >= 30 && number <= 36)
            return "cc" + juce::String (number - 29);
        if (number == 37)
            return "zero";
        if (number >= 39 && number <= 42)
            return "bracket" + juce::String (number - 38);
        if (number == 43)
            return "cc8";
        return {};
    }

    void apply (const juce::MidiMessage& m)
    {
        if (m.isController())
        {
            const auto number = m.getControllerNumber(), v = m.getControllerValue();
            text = "CC " + juce::String (number) + ": " + juce::String (v);

            // Only 127 presses a button; 126 and below release it. The faders run backwards over 0
            // to 10: a controller value of 0 gives 10.0, and 127 gives 0.0.
            if (auto name = buttonFor (number); name.isNotEmpty())
                pressed[name] = v == 127;
            else if (number == 73 || number == 74)
                value[number == 73 ? "horizontal" : "vertical"] = 10.0 - v / 12.7;
            else if (number >= 75 && number <= 78)
            {
                // The first message for an encoder creates its entry at 0.0, so it counts as
                // reached even if the step is then refused.
                auto& current = value["encoder" + juce::String (number - 74)];
                // Rounding to a multiple of 0.05 keeps binary fractions from piling up over many
                // steps.
                const auto next = std::round ((current + (v == 127 ? 0.05 : -0.05)) * 20.0) / 20.0;
                // A step past either end is dropped: from 0.0 a step down gives -0.05, and the
                // value stays 0.0.
                if (next >= 0.0 && next <= 10.0)
                    current = next;
            }
        }
        else if (m.isNoteOnOrOff())
        {
            const auto note = m.getNoteNumber();
            // A note-on with velocity 0 is a note-off to JUCE, so it reads OFF and releases the
            // pad.
            text = "Note " + juce::String (note) + ": " + (m.isNoteOn() ? "ON" : "OFF");

            if (note >= 52 && note <= 67)
            {
                const auto offset = note - 52;
                // Notes rise from the bottom row of four up, pad numbers from the top row down: 52
                // is pad13, 56 is pad9 and 67 is pad4.
                pressed["pad" + juce::String (4 * (3 - offset / 4) + offset % 4 + 1)] = m.isNoteOn();
            }
        }
    }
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
                // Two in three of these are steps up, so the encoders tend to climb away from 0,
                // where steps down are refused.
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
