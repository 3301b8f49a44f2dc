#include "PostedUpdate.h"
#include "PanelPalette.h"

#include <cmath>

void PostedUpdate::apply() const
{
    switch (kind)
    {
        case Kind::buttonState:
            static_cast<juce::Button*> (target)->setState (state);
            break;

        case Kind::buttonColour:
            target->setColour (juce::TextButton::buttonColourId, colour);
            break;

        case Kind::buttonColourForState:
            target->setColour (juce::TextButton::buttonColourId, PanelPalette::ofButtonIn (state));
            break;

        case Kind::sliderThumbColour:
            target->setColour (juce::Slider::thumbColourId, colour);
            break;

        case Kind::sliderValue:
            static_cast<juce::Slider*> (target)->setValue (value, juce::sendNotificationAsync);
            break;

        case Kind::sliderStep:
        {
            // The step starts from the value the slider has now, after every
            // earlier update has run, so no step is lost. The result is put on
            // the steps' grid, so that rounding never builds up and a whole
            // sweep ends exactly at a limit. A step that would leave the range
            // is dropped rather than cut to the limit.
            auto* slider = static_cast<juce::Slider*> (target);
            const auto current = slider->getValue();
            const auto stepsPerUnit = std::round (1.0 / std::abs (value));
            const auto next = std::round ((current + value) * stepsPerUnit) / stepsPerUnit;
            const auto inRange = next >= slider->getMinimum() && next <= slider->getMaximum();
            slider->setValue (inRange ? next : current, juce::sendNotificationAsync);
            break;
        }

        case Kind::labelText:
            static_cast<juce::Label*> (target)->setText (text, juce::sendNotificationAsync);
            break;

        case Kind::quitApplication:
            juce::JUCEApplicationBase::quit();
            break;
    }
}
