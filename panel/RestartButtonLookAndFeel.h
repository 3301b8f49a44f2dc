#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the narrow "#" button: the standard look, but its label may use
    the button's full width, so a short text is never cut to an ellipsis. */
class RestartButtonLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /** The standard look on the panel's background. Message thread. */
    RestartButtonLookAndFeel();

    /** Draws the button's text centred across its whole width. Message thread. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;
};
