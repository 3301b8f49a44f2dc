#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the panel's controls go: faders, "(0)", the "[O]" buttons over the
    encoders and "#" in the top strip, the two cc columns and the pad grid
    below, the message label along the bottom, all in proportion to the area. */
namespace PanelLayout
{
/** The controls to place; missing array elements leave their places empty. */
struct Controls
{
    juce::OwnedArray<juce::TextButton>& padButtons;
    juce::OwnedArray<juce::TextButton>& ccButtons;
    juce::OwnedArray<juce::TextButton>& bracketButtons;
    juce::OwnedArray<juce::Slider>& encoderKnobs;
    juce::Component& zeroButton;
    juce::Component& horizontalFader;
    juce::Component& verticalFader;
    juce::Component& restartButton;
    juce::Component& messageLabel;
};

/** Sets every control's bounds within the area. Message thread. */
void place (const Controls& controls, juce::Rectangle<float> area);
} // namespace PanelLayout
