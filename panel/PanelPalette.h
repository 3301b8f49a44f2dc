#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's colours, each written here alone: what a control shows for
    its state, and the background the controls stand on. The panel, its
    posted updates, the "#" button's look and the windows around the panel
    take them from here. Functions rather than constants: JUCE's named
    colours are objects of another compilation unit, which a constant here
    could copy before they are made, in whatever order static objects are
    made. Any thread. */
namespace PanelPalette
{
/** A control that has not reported since the last reset. */
inline juce::Colour unreported() { return juce::Colours::darkred; }

/** A control that has reported since the last reset. */
inline juce::Colour reported() { return juce::Colours::forestgreen; }

/** A button while it is held down. */
inline juce::Colour pressed() { return juce::Colours::greenyellow; }

/** What a button that has reported shows in this state: the pressed colour
    in any state but buttonNormal, the reported colour once released. */
inline juce::Colour ofButtonIn (juce::Button::ButtonState state)
{
    return state == juce::Button::buttonNormal ? reported() : pressed();
}

/** What the panel and its window are filled with: the standard look's window background. */
inline juce::Colour background()
{
    return juce::LookAndFeel_V4::getDarkColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground);
}
} // namespace PanelPalette
