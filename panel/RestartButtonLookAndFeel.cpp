/*
 * Hands the base look a dark scheme carrying the panel's background, then draws button labels with
 * no side margin.
 */
#include "RestartButtonLookAndFeel.h"
#include "PanelPalette.h"

namespace
{
juce::LookAndFeel_V4::ColourScheme onPanelBackground()
{
    auto scheme = juce::LookAndFeel_V4::getDarkColourScheme();
    // The palette returns this same dark-scheme colour now; setting it keeps the look in step if
    // the palette changes.
    scheme.setUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground, PanelPalette::background());
    return scheme;
}
} // namespace

RestartButtonLookAndFeel::RestartButtonLookAndFeel()
    : LookAndFeel_V4 (onPanelBackground())
{
}

void RestartButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Height 10 gives 3, leaving 4 for the text; height 30 gives 9, capped to 4, leaving 22.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    // One line at minimum scale 1.0: text is never squeezed, so one wider than the button is still
    // shortened.
    g.drawFittedText (button.getButtonText(),
                      0,
                      yIndent,
                      button.getWidth(),
                      button.getHeight() - yIndent * 2,
                      juce::Justification::centred,
                      1,
                      1.0f);
}
