#include "MainComponent.h"
#include "ProcessRelauncher.h"

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button != &restartButton)
        return;

    resetControlColours (juce::Colours::darkred);

    // The quit message goes after the colour updates, so they still run before
    // the loop ends. A failed launch leaves the tool running; a later click
    // tries again.
    if (ProcessRelauncher::startNewInstance())
        juce::JUCEApplicationBase::quit();
}
