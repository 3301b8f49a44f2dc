#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's colours, each written here alone: what a control shows for
    its state, and the background the controls stand on. The panel, its
    posted updates, the "#" button's look and the windows around the panel
    take them from here. Constants only: any thread. */
namespace PanelPalette
{
/** A control that has not reported since the last reset. */
inline const juce::Colour unreported = juce::Colours::darkred;

/** A control that has reported since the last reset. */
inline const juce::Colour reported = juce::Colours::forestgreen;

/** A button while it is held down. */
inline const juce::Colour pressed = juce::Colours::greenyellow;

/** What the panel and its window are filled with: the standard look's window background. */
inline const juce::Colour background = juce::LookAndFeel_V4::getDarkColourScheme().getUIColour (
    juce::LookAndFeel_V4::ColourScheme::windowBackground);
} // namespace PanelPalette
