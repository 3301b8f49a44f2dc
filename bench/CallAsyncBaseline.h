#pragma once

#include "ControllerMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The posting the panel replaced, kept for comparison: the same controls,
    the same mapping of the messages, but every update posted with its own
    juce::MessageManager::callAsync. */
class CallAsyncBaseline final
{
public:
    CallAsyncBaseline();

    /** Turns a message into its text and control updates, each posted on its own. Any thread. */
    void handle (const juce::MidiMessage& message);

    /** Posts a last update that presses the marker button, so the caller knows when all have run. Any thread. */
    void postMarker();

    /** True once the marker update has run. Message thread. */
    bool markerLanded() const { return marker.getState() == juce::Button::buttonDown; }

private:
    juce::Component* controlFor (ControllerMapping::Control control, int index);
    void postButton (juce::Button* button, bool pressed);
    void postSlider (juce::Slider* slider, double value);

    juce::OwnedArray<juce::TextButton> pads, ccButtons, bracketButtons;
    juce::OwnedArray<juce::Slider> encoders;
    juce::TextButton zeroButton;
    juce::Slider horizontalFader, verticalFader;
    juce::Label label;
    juce::TextButton marker;
};
