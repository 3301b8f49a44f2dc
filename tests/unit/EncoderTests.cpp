#include "PanelState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct StepCase
{
    const char* name;
    double start;
    int controllerValue;
    double expected;
};

const StepCase stepCases[] = {
    { "127 steps up", 5.0, 127, 5.05 },
    { "126 steps down", 5.0, 126, 4.95 },
    { "64 steps down", 5.0, 64, 4.95 },
    { "1 steps down", 5.0, 1, 4.95 },
    { "0 steps down", 5.0, 0, 4.95 },
    { "up from 10.0 is dropped", 10.0, 127, 10.0 },
    { "up from 9.98 is dropped, not cut to 10", 9.98, 127, 9.98 },
    { "up from 9.95 reaches 10", 9.95, 127, 10.0 },
    { "down from 0.05 reaches 0", 0.05, 0, 0.0 },
    { "a step from off the grid lands on it", 3.01, 127, 3.05 },
    { "down from 0.0 is dropped", 0.0, 1, 0.0 },
    { "down from 0.0 with 64 is dropped", 0.0, 64, 0.0 },
    { "down from 0.02 is dropped, not cut to 0", 0.02, 0, 0.02 },
};
} // namespace

TEST (Encoders, AStepMovesByOneTwentiethWithinTheRangeAndStillReports)
{
    MainComponent panel;
    PanelControls controls (panel);

    for (int encoder = 0; encoder < ControllerDescription::countOf (ControllerDescription::Kind::encoder); ++encoder)
    {
        auto* knob = controls.encoders[(size_t) encoder];

        for (const auto& c : stepCases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", encoder " + juce::String (encoder + 1));

            panel.setSliderValueAsync (knob, c.start);
            panel.resetControlColours (juce::Colours::darkred);
            waitForPostedUpdates (panel);
            ASSERT_EQ (thumbOf (knob), juce::Colours::darkred);

            panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 75 + encoder, c.controllerValue));
            waitForPostedUpdates (panel);

            EXPECT_DOUBLE_EQ (knob->getValue(), c.expected);
            // A dropped step still reports: the thumb turns green.
            EXPECT_EQ (thumbOf (knob), juce::Colours::forestgreen);
            EXPECT_EQ (controls.label->getText(), "CC " + juce::String (75 + encoder) + ": " + juce::String (c.controllerValue));
        }
    }
}

// Steps that arrive before any has been applied must each count: every one
// starts from the value the ones before it left.
TEST (Encoders, ABurstOfStepsBeforeTheLoopRunsLosesNone)
{
    MainComponent panel;
    PanelControls controls (panel);

    std::thread midiThread ([&panel] {
        for (int i = 0; i < 30; ++i)
            panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 76, 127));

        for (int i = 0; i < 10; ++i)
            panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 76, 0));

        // Down past zero on another encoder: only the steps that stay in range count.
        for (int i = 0; i < 3; ++i)
            panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 77, 127));

        for (int i = 0; i < 8; ++i)
            panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 77, 5)); });
    midiThread.join();

    waitForPostedUpdates (panel);

    EXPECT_EQ (controls.encoders[1]->getValue(), 1.0);
    EXPECT_EQ (controls.encoders[2]->getValue(), 0.0);
    EXPECT_EQ (controls.encoders[0]->getValue(), 0.0);
    EXPECT_EQ (controls.encoders[3]->getValue(), 0.0);
}

// A whole sweep reaches each end exactly: 200 steps of 0.05 from 0 are 10,
// and every value on the way is a whole number of steps, so no rounding
// builds up and no step near an end is lost.
TEST (Encoders, AFullSweepReachesBothEndsExactly)
{
    MainComponent panel;
    PanelControls controls (panel);
    auto* knob = controls.encoders[3];

    for (int step = 1; step <= 201; ++step)
    {
        panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 78, 127));
        waitForPostedUpdates (panel);
        ASSERT_EQ (knob->getValue(), std::min (step, 200) / 20.0) << "after " << step << " steps up";
    }

    EXPECT_EQ (knob->getValue(), 10.0);

    for (int step = 1; step <= 201; ++step)
    {
        panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 78, 0));
        waitForPostedUpdates (panel);
        ASSERT_EQ (knob->getValue(), std::max (200 - step, 0) / 20.0) << "after " << step << " steps down";
    }

    EXPECT_EQ (knob->getValue(), 0.0);
}
