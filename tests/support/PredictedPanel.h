#pragma once

#include "ControlState.h"
#include "ControlTable.h"
#include "ControllerDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>

/** What every child of the panel must show once a stream of messages has
    reached it, worked out from each message's raw bytes and the controller's
    mapping as written out here, in literals (never the tool's own tables or
    formulas): everything that is not a complete controller change or note
    changes nothing. The children are the controller's controls in the
    control table's order, then "#" and the label. For the tests and the fuzzer
    alike, so it needs nothing of a test framework. */
class PredictedPanel final
{
public:
    using Kind = ControllerDescription::Kind;
    static constexpr int firstPad = ControlTable::positionOf (Kind::pad, 0);
    static constexpr int firstCc = ControlTable::positionOf (Kind::ccButton, 0);
    static constexpr int firstBracket = ControlTable::positionOf (Kind::bracketButton, 0);
    static constexpr int firstEncoder = ControlTable::positionOf (Kind::encoder, 0);
    static constexpr int zero = ControlTable::positionOf (Kind::zeroButton, 0);
    static constexpr int horizontal = ControlTable::positionOf (Kind::horizontalFader, 0);
    static constexpr int vertical = ControlTable::positionOf (Kind::verticalFader, 0);
    static constexpr int restart = ControlTable::controlCount;
    static constexpr int label = restart + 1, childCount = label + 1;

    using States = std::array<ControlState, childCount>;

    /** Starts from what the panel shows now. Message thread. */
    explicit PredictedPanel (const juce::Component& panel)
        : predicted (snapshotOf (panel))
    {
    }

    /** What each child of the panel shows now. Message thread. */
    static States snapshotOf (const juce::Component& panel)
    {
        States states;

        for (int i = 0; i < childCount; ++i)
            states[(size_t) i] = stateOf (panel.getChildComponent (i));

        return states;
    }

    /** Works out what this message does to the panel. Any thread. */
    void apply (const juce::MidiMessage& message)
    {
        if (message.getRawDataSize() < 3)
            return;

        const auto* bytes = message.getRawData();
        const auto kind = bytes[0] & 0xf0;
        const int number = bytes[1], value = bytes[2];

        if (kind == 0xb0)
        {
            predicted[label].text = "CC " + juce::String (number) + ": " + juce::String (value);

            if (number >= 30 && number <= 36)
                press (firstCc + number - 30, value == 127);
            else if (number == 37)
                press (zero, value == 127);
            else if (number >= 39 && number <= 42)
                press (firstBracket + number - 39, value == 127);
            else if (number == 43)
                press (firstCc + 7, value == 127);
            else if (number == 73 || number == 74)
            {
                // 127 values over the fader's 10 units, value 0 at the top end.
                // A data byte over 127 (raw bytes are not checked) lands below
                // the range, which the slider keeps its value within.
                auto& s = drive (number == 73 ? horizontal : vertical);
                s.value = juce::jlimit (0.0, 10.0, 10.0 * (127 - value) / 127.0);
                s.colour = juce::Colours::forestgreen;
            }
            else if (number >= 75 && number <= 78)
            {
                // In whole steps of a twentieth, 0 to 200; a step past either
                // end is dropped.
                auto& s = drive (firstEncoder + number - 75);
                const auto next = (int) std::lround (s.value * 20.0) + (value == 127 ? 1 : -1);

                if (next >= 0 && next <= 200)
                    s.value = next / 20.0;

                s.colour = juce::Colours::forestgreen;
            }
        }
        else if (kind == 0x90 || kind == 0x80)
        {
            const auto on = kind == 0x90 && value != 0;
            predicted[label].text = "Note " + juce::String (number) + ": " + (on ? "ON" : "OFF");

            // Notes 52 to 67, bottom row first, to the pads numbered from the top.
            static constexpr int padForNote[] = { 12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3 };

            if (number >= 52 && number <= 67)
                press (firstPad + padForNote[number - 52], on);
        }
    }

    /** What each child must show now. */
    const States& states() const noexcept { return predicted; }

    /** How many of the controller's controls a message has driven so far. */
    int controlsReached() const noexcept
    {
        int count = 0;

        for (auto r : reached)
            count += r ? 1 : 0;

        return count;
    }

    /** The kind of control of a child, for a message. */
    static const char* kindOf (int index)
    {
        for (const auto& row : ControlTable::rows)
            if (index < ControlTable::positionOf (row.kind, row.built()))
                return row.name;

        return index == restart ? "restart" : "label";
    }

private:
    ControlState& drive (int index)
    {
        reached[(size_t) index] = true;
        return predicted[(size_t) index];
    }

    void press (int index, bool down)
    {
        auto& s = drive (index);
        s.buttonState = down ? (int) juce::Button::buttonDown : (int) juce::Button::buttonNormal;
        s.colour = down ? juce::Colours::greenyellow : juce::Colours::forestgreen;
    }

    States predicted;
    std::array<bool, ControlTable::controlCount> reached {};
};
