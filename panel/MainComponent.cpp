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

    // From here on the MIDI callback thread may call in; every control it can
    // reach exists and the arrays never change again.
    wireControllerAtStartup();

    resetControlColours (juce::Colours::darkred);

    try
    {
        watchThread = std::make_unique<std::thread> ([this] { watchForController(); });
    }
    catch (...)
    {
        // No panel results; the startup registration must not outlive it.
        deviceWiring.removeAllCallbacks();
        throw;
    }
}

MainComponent::~MainComponent()
{
    // The watch loop uses the device manager and connectedInputId, so it ends
    // first. Then no MIDI callback may run into members that are going: removing
    // a registration waits for a callback in progress to return.
    stopWatch();
    deviceWiring.removeAllCallbacks();

    // JUCE's device manager frees the handler that its open inputs deliver to
    // before it closes them, so an input still open when it goes can deliver
    // into freed memory on the MIDI thread (a flood makes that likely). Every
    // input that the set-up or the watch may have opened is closed here,
    // while the device manager is whole.
    auto identifiers = controllerSetup.getEnabledInputIds();

    for (const auto& input : juce::MidiInput::getAvailableDevices())
        identifiers.addIfNotAlreadyThere (input.identifier);

    identifiers.addIfNotAlreadyThere (connectedInputId);
    deviceWiring.closeInputs (identifiers);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::sliderValueChanged (juce::Slider*)
{
}
