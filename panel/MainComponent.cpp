#include "MainComponent.h"

MainComponent::MainComponent()
{
    // Resizes before any control exists; the layout it runs places nothing
    // but the single controls, and the direct call below places everything.
    setSize (800, 600);

    auto addToggleButton = [this] (juce::OwnedArray<juce::TextButton>& array, const juce::String& text) {
        auto* button = array.add (new juce::TextButton (text));
        addAndMakeVisible (button);
        button->addListener (this);
        button->setClickingTogglesState (true);
    };

    for (int n = 1; n <= 16; ++n)
        addToggleButton (padButtons, juce::String (n));

    for (int n = 1; n <= 16; ++n)
        addToggleButton (ccButtons, "cc" + juce::String (n));

    for (int n = 0; n < 4; ++n)
        addToggleButton (bracketButtons, "[O]");

    for (int n = 0; n < 4; ++n)
    {
        auto* knob = encoderKnobs.add (new juce::Slider (juce::Slider::Rotary, juce::Slider::NoTextBox));
        addAndMakeVisible (knob);
        knob->addListener (this);
    }

    addAndMakeVisible (zeroButton);
    addAndMakeVisible (horizontalFader);
    addAndMakeVisible (verticalFader);
    addAndMakeVisible (restartButton);
    addAndMakeVisible (messageLabel);

    zeroButton.addListener (this);
    zeroButton.setClickingTogglesState (true);
    restartButton.addListener (this);
    restartButton.setLookAndFeel (&restartButtonLookAndFeel);
    horizontalFader.addListener (this);
    verticalFader.addListener (this);

    layoutControls();

    // Posted before any message can arrive: posted after, it would turn a
    // control that had already reported dark red again.
    resetControlColours (juce::Colours::darkred);

    // From here on the MIDI callback thread may call in; every control it can
    // reach exists and the arrays never change again.
    connection.start();
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::sliderValueChanged (juce::Slider*)
{
}
